// SPDX-License-Identifier: MIT
using System;
using System.Runtime.Serialization;

namespace Morvane
{
    /// <summary>A library call returned a negative result: the host refused or failed the
    /// command, or the library had no answer from it.</summary>
    [Serializable]
    public class MorvaneException : Exception
    {
        /// <summary>A failure of <paramref name="function"/> with <paramref name="code"/>.</summary>
        /// <param name="function">The library function, such as "QorSLIMbusMVFileLoad".</param>
        /// <param name="code">Its negative result.</param>
        public MorvaneException(string function, int code)
            : base(Describe(function, code))
        {
            Function = function;
            Code = code;
        }

        /// <summary>For the serialization of exceptions between application domains.</summary>
        protected MorvaneException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
            Function = info.GetString("Function");
            Code = info.GetInt32("Code");
        }

        /// <summary>The library function that failed, such as "QorSLIMbusMVFileLoad".</summary>
        public string Function { get; private set; }

        /// <summary>The result code, below 0.</summary>
        public int Code { get; private set; }

        /// <summary>The code's name ("QOR_MORVANE_COMMAND_BUSY"), or null for a code below -7,
        /// which has none.</summary>
        public string Name
        {
            get { return ResultCodes.Name(Code); }
        }

        /// <inheritdoc/>
        public override void GetObjectData(SerializationInfo info, StreamingContext context)
        {
            base.GetObjectData(info, context);
            info.AddValue("Function", Function);
            info.AddValue("Code", Code);
        }

        // "QorSLIMbusMVClose failed with -6 QOR_MORVANE_COMMAND_BUSY (the host is busy)", as
        // the Python package says it.
        static string Describe(string function, int code)
        {
            string name = ResultCodes.Name(code);
            return function + " failed with " + code + (name != null ? " " + name : "") +
                   " (" + ResultCodes.Text(code) + ")";
        }
    }
}
