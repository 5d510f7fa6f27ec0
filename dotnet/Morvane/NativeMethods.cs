// SPDX-License-Identifier: MIT
using System;
using System.IO;
using System.Runtime.InteropServices;

namespace Morvane
{
    /// <summary>
    /// The ten functions of QorSLIMbusMorvane_IF as the library declares them, for callers who
    /// want the result codes rather than exceptions. Each returns the library's result: 0 or more
    /// from the host, negative for a failure (see <see cref="ResultCodes"/>).
    /// </summary>
    /// <remarks>
    /// Each call blocks its thread until the host has answered (at least 400 ms) or the library
    /// has given up. Calls from several threads take turns inside the library. A path is sent as
    /// <see cref="MorvaneHost"/> sends it: in the system code page, refused before anything is
    /// sent when it cannot be carried whole.
    /// </remarks>
    public static partial class NativeMethods
    {
        /// <summary>The library's name: QorSLIMbusMorvane_IF.dll on Windows; on Linux
        /// libQorSLIMbusMorvane_IF.so.1, which Morvane.dll.config names for Mono.</summary>
        public const string LibraryName = "QorSLIMbusMorvane_IF";

        // 32-bit Windows exports the decorated stdcall names; 64-bit Windows and Linux the plain.
        static readonly bool windows = Environment.OSVersion.Platform == PlatformID.Win32NT;
        static readonly bool decorated = windows && IntPtr.Size == 4;

        // A .NET Framework project given both DLLs (AnyCPU) has them in x86\ and x64\ beside
        // this assembly: the one for this process is loaded first, so that the calls find it
        // by its name. Otherwise Windows searches as usual, beside the program first.
        static NativeMethods()
        {
            if (!windows)
            {
                return;
            }
            string location = typeof(NativeMethods).Assembly.Location;
            if (string.IsNullOrEmpty(location))
            {
                return;
            }
            string own = Path.Combine(Path.GetDirectoryName(location),
                                      IntPtr.Size == 4 ? "x86" : "x64", LibraryName + ".dll");
            if (File.Exists(own))
            {
                LoadLibraryW(own);
            }
        }

        [DllImport("kernel32.dll", ExactSpelling = true, CharSet = CharSet.Unicode)]
        static extern IntPtr LoadLibraryW(string path);

        /// <summary>Opens a session with the host, first clearing what an earlier exchange
        /// left.</summary>
        public static int QorSLIMbusMVOpen()
        {
            return decorated ? Stdcall32.Open() : Plain.Open();
        }

        /// <summary>Closes the session with the host.</summary>
        public static int QorSLIMbusMVClose()
        {
            return decorated ? Stdcall32.Close() : Plain.Close();
        }

        /// <summary>The host's version, packed: bits 16 to 23, 8 to 15 and 0 to 7 hold its
        /// three parts.</summary>
        public static int QorSLIMbusMVGetSWVersion()
        {
            return decorated ? Stdcall32.GetSWVersion() : Plain.GetSWVersion();
        }

        /// <summary>The library's version, 256 for 1.00; answers at once, with no host.</summary>
        public static int QorSLIMbusMVGetDLLVersion()
        {
            return decorated ? Stdcall32.GetDLLVersion() : Plain.GetDLLVersion();
        }

        /// <summary>Has the host load a script list, replacing its script.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileLoad(string path)
        {
            var text = HostPath.Encode(path, "path");
            return decorated ? Stdcall32.FileLoad(text) : Plain.FileLoad(text);
        }

        /// <summary>Has the host save its script as a script list.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileSave(string path)
        {
            var text = HostPath.Encode(path, "path");
            return decorated ? Stdcall32.FileSave(text) : Plain.FileSave(text);
        }

        /// <summary>Has the host append a script list to its script.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileAppend(string path)
        {
            var text = HostPath.Encode(path, "path");
            return decorated ? Stdcall32.FileAppend(text) : Plain.FileAppend(text);
        }

        /// <summary>Has the host append the rows of a CSV file for one logical address.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileCSVImport(string path, int logicalAddress)
        {
            var text = HostPath.Encode(path, "path");
            return decorated ? Stdcall32.FileCSVImport(text, logicalAddress)
                             : Plain.FileCSVImport(text, logicalAddress);
        }

        /// <summary>Has the host export its script as XML.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileXMLExport(string path)
        {
            var text = HostPath.Encode(path, "path");
            return decorated ? Stdcall32.FileXMLExport(text) : Plain.FileXMLExport(text);
        }

        /// <summary>Has the host empty its script.</summary>
        public static int QorSLIMbusMVFileClearAll()
        {
            return decorated ? Stdcall32.FileClearAll() : Plain.FileClearAll();
        }
    }
}
