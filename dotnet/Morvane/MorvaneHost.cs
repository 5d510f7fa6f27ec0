// SPDX-License-Identifier: MIT
namespace Morvane
{
    /// <summary>
    /// The Morvane host, driven through the QorSLIMbusMorvane_IF library: one method for each
    /// of its functions. Each returns the result of 0 or more and throws
    /// <see cref="MorvaneException"/> for a negative one.
    /// </summary>
    /// <remarks>
    /// <para>Every call blocks until the host has answered: at least two of the library's looks
    /// (one finds the answer, the next the host's busy file gone), and without limit
    /// while the host keeps its busy file. With no host, a command fails with
    /// QOR_MORVANE_FILE_READ_ERROR once the library's whole wait for an answer has
    /// passed.</para>
    /// <para>Calls from several threads take turns inside the library, in the order they were
    /// made; the object holds no state, so one may be shared or many made.</para>
    /// <para>A path is sent as given, in the system code page; give it absolute, as the host
    /// reads a relative one against its own working folder. A path the code page cannot carry,
    /// or one with a NUL, throws <see cref="System.ArgumentException"/> before anything is
    /// sent.</para>
    /// </remarks>
    /// <example>
    /// <code>
    /// var host = new MorvaneHost();
    /// host.Open();
    /// int steps = host.Load(@"C:\mva\Scripts\testload.lst");
    /// host.Close();
    /// </code>
    /// </example>
    public class MorvaneHost
    {
        /// <summary>The host, through the library as Windows (or Morvane.dll.config) finds
        /// it.</summary>
        public MorvaneHost()
        {
        }

        /// <summary>The host, through the traced build of the library: every call of this
        /// process then appends its line to <paramref name="traceFile"/> (see
        /// <see cref="NativeMethods.EnableTrace"/>, which this calls).</summary>
        /// <param name="traceFile">The file the library's trace goes to.</param>
        public MorvaneHost(string traceFile)
        {
            NativeMethods.EnableTrace(traceFile);
        }

        static int Checked(string function, int code)
        {
            if (code < 0)
            {
                throw new MorvaneException(function, code);
            }
            return code;
        }

        /// <summary>Opens a session with the host, first clearing the files an earlier
        /// exchange left (waiting for a busy file to go at most as long as the library waits
        /// for an answer).</summary>
        /// <returns>The host's result, 0.</returns>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int Open()
        {
            return Checked("QorSLIMbusMVOpen", NativeMethods.QorSLIMbusMVOpen());
        }

        /// <summary>Closes the session with the host.</summary>
        /// <returns>The host's result, 0.</returns>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int Close()
        {
            return Checked("QorSLIMbusMVClose", NativeMethods.QorSLIMbusMVClose());
        }

        /// <summary>The host's version, packed: bits 16 to 23 the first part, 8 to 15 the
        /// second, 0 to 7 the third.</summary>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int GetSWVersion()
        {
            return Checked("QorSLIMbusMVGetSWVersion", NativeMethods.QorSLIMbusMVGetSWVersion());
        }

        /// <summary>The host's version, and its three parts (the test program shows them as
        /// two hexadecimal digits each: 01.02.03). Bits 24 to 31 are in no part.</summary>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int GetSWVersion(out int first, out int second, out int third)
        {
            int packed = GetSWVersion();
            first = (packed >> 16) & 0xFF;
            second = (packed >> 8) & 0xFF;
            third = packed & 0xFF;
            return packed;
        }

        /// <summary>The library's version, 256 for 1.00 (the quotient by 256 and the
        /// remainder). Needs no host and answers at once.</summary>
        public int GetDllVersion()
        {
            return Checked("QorSLIMbusMVGetDLLVersion", NativeMethods.QorSLIMbusMVGetDLLVersion());
        }

        /// <summary>Has the host replace its script by a script list.</summary>
        /// <param name="path">The script list, as the host names it.</param>
        /// <returns>The number of steps in the script afterwards.</returns>
        /// <exception cref="System.ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="System.ArgumentException">The path holds a NUL, or a character the
        /// system code page cannot carry.</exception>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int Load(string path)
        {
            return Checked("QorSLIMbusMVFileLoad", NativeMethods.QorSLIMbusMVFileLoad(path));
        }

        /// <summary>Has the host save its script as a script list.</summary>
        /// <param name="path">The file to write, as the host names it.</param>
        /// <returns>The number of steps written.</returns>
        /// <exception cref="System.ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="System.ArgumentException">The path holds a NUL, or a character the
        /// system code page cannot carry.</exception>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int Save(string path)
        {
            return Checked("QorSLIMbusMVFileSave", NativeMethods.QorSLIMbusMVFileSave(path));
        }

        /// <summary>Has the host append a script list to its script.</summary>
        /// <param name="path">The script list, as the host names it.</param>
        /// <returns>The number of steps in the script afterwards.</returns>
        /// <exception cref="System.ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="System.ArgumentException">The path holds a NUL, or a character the
        /// system code page cannot carry.</exception>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int Append(string path)
        {
            return Checked("QorSLIMbusMVFileAppend", NativeMethods.QorSLIMbusMVFileAppend(path));
        }

        /// <summary>Has the host append the rows of a CSV file as steps for one logical
        /// address.</summary>
        /// <param name="path">The CSV file, as the host names it.</param>
        /// <param name="logicalAddress">The SLIMbus logical address of the new steps.</param>
        /// <returns>The number of steps in the script afterwards.</returns>
        /// <exception cref="System.ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="System.ArgumentException">The path holds a NUL, or a character the
        /// system code page cannot carry.</exception>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int CsvImport(string path, int logicalAddress)
        {
            return Checked("QorSLIMbusMVFileCSVImport",
                           NativeMethods.QorSLIMbusMVFileCSVImport(path, logicalAddress));
        }

        /// <summary>Has the host export its script as XML.</summary>
        /// <param name="path">The file to write, as the host names it.</param>
        /// <returns>The number of steps written.</returns>
        /// <exception cref="System.ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="System.ArgumentException">The path holds a NUL, or a character the
        /// system code page cannot carry.</exception>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int XmlExport(string path)
        {
            return Checked("QorSLIMbusMVFileXMLExport", NativeMethods.QorSLIMbusMVFileXMLExport(path));
        }

        /// <summary>Has the host empty its script.</summary>
        /// <returns>The host's result, 0.</returns>
        /// <exception cref="MorvaneException">The host refused, or did not answer.</exception>
        public int ClearAll()
        {
            return Checked("QorSLIMbusMVFileClearAll", NativeMethods.QorSLIMbusMVFileClearAll());
        }
    }
}
