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
    /// Each call blocks its thread until the host has answered (at least two of the library's
    /// looks: one finds the answer, the next the host's busy file gone) or the library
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
        const string DllFile = LibraryName + ".dll";
        const string TraceVariable = "MORVANE_TRACE";

        // Which library the calls find by its name is settled before the first of them: the
        // traced build when EnableTrace loaded it, else the one for this process in x86\ or x64\
        // beside this assembly (a .NET Framework project given both DLLs, AnyCPU, has them
        // there), else whatever Windows finds, beside the program first.
        static readonly object choosing = new object();
        static volatile bool chosen;
        static string traced;

        static bool Decorated
        {
            get
            {
                if (!chosen)
                {
                    lock (choosing)
                    {
                        if (!chosen && windows)
                        {
                            string own = BesideThisAssembly(IntPtr.Size == 4 ? "x86" : "x64", DllFile);
                            if (own != null && File.Exists(own))
                            {
                                LoadLibraryW(own);
                            }
                        }
                        chosen = true;
                    }
                }
                return decorated;
            }
        }

        static string BesideThisAssembly(params string[] parts)
        {
            string location = typeof(NativeMethods).Assembly.Location;
            if (string.IsNullOrEmpty(location))
            {
                return null;
            }
            string path = Path.GetDirectoryName(location);
            foreach (string part in parts)
            {
                path = Path.Combine(path, part);
            }
            return path;
        }

        /// <summary>
        /// Switches the library's own trace on for this process: each call then appends one JSON
        /// line to <paramref name="traceFile"/> (what it wrote, each look and what it saw, its
        /// result). On Windows this loads the traced build of the library, found in traced\
        /// beside this assembly, in x86\traced\ or x64\traced\ there, or in the release
        /// archive's traced\ folder beside dotnet\; elsewhere the library Morvane.dll.config
        /// names must be a traced build itself. It sets MORVANE_TRACE, for the whole process and
        /// the programs it starts. Null switches the trace off again (the library stays loaded).
        /// </summary>
        /// <param name="traceFile">The file the lines are appended to.</param>
        /// <exception cref="InvalidOperationException">A call has been made already, through
        /// the library that is not traced.</exception>
        /// <exception cref="FileNotFoundException">There is no traced build where it is looked
        /// for.</exception>
        /// <exception cref="BadImageFormatException">The traced build found cannot be loaded
        /// into this process (a 32-bit DLL into a 64-bit process).</exception>
        public static void EnableTrace(string traceFile)
        {
            if (traceFile == null)
            {
                Environment.SetEnvironmentVariable(TraceVariable, null);
                return;
            }
            string file = Path.GetFullPath(traceFile);
            lock (choosing)
            {
                if (windows && traced == null)
                {
                    if (chosen)
                    {
                        throw new InvalidOperationException(
                            "the library is loaded already, untraced: switch the trace on before the first call");
                    }
                    traced = LoadTraced();
                    chosen = true;
                }
            }
            Environment.SetEnvironmentVariable(TraceVariable, file);
        }

        static string LoadTraced()
        {
            string[] candidates =
            {
                BesideThisAssembly("traced", DllFile),
                BesideThisAssembly(IntPtr.Size == 4 ? "x86" : "x64", "traced", DllFile),
                BesideThisAssembly("..", "traced", DllFile),
            };
            foreach (string path in candidates)
            {
                if (path == null || !File.Exists(path))
                {
                    continue;
                }
                if (LoadLibraryW(path) == IntPtr.Zero)
                {
                    throw new BadImageFormatException(string.Format(
                        "the traced build {0} cannot be loaded into this {1}-bit process (error {2})",
                        path, IntPtr.Size * 8, Marshal.GetLastWin32Error()), path);
                }
                return path;
            }
            throw new FileNotFoundException(
                "no traced build of the library: looked for " +
                string.Join(", ", Array.FindAll(candidates, path => path != null)) +
                "; it is in the release archive's traced\\ folder", DllFile);
        }

        [DllImport("kernel32.dll", ExactSpelling = true, CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);

        /// <summary>Opens a session with the host, first clearing what an earlier exchange
        /// left.</summary>
        public static int QorSLIMbusMVOpen()
        {
            return Decorated ? Stdcall32.Open() : Plain.Open();
        }

        /// <summary>Closes the session with the host.</summary>
        public static int QorSLIMbusMVClose()
        {
            return Decorated ? Stdcall32.Close() : Plain.Close();
        }

        /// <summary>The host's version, packed: bits 16 to 23, 8 to 15 and 0 to 7 hold its
        /// three parts.</summary>
        public static int QorSLIMbusMVGetSWVersion()
        {
            return Decorated ? Stdcall32.GetSWVersion() : Plain.GetSWVersion();
        }

        /// <summary>The library's version, 256 for 1.00; answers at once, with no host.</summary>
        public static int QorSLIMbusMVGetDLLVersion()
        {
            return Decorated ? Stdcall32.GetDLLVersion() : Plain.GetDLLVersion();
        }

        /// <summary>Has the host load a script list, replacing its script.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileLoad(string path)
        {
            var text = HostPath.Encode(path, "path");
            return Decorated ? Stdcall32.FileLoad(text) : Plain.FileLoad(text);
        }

        /// <summary>Has the host save its script as a script list.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileSave(string path)
        {
            var text = HostPath.Encode(path, "path");
            return Decorated ? Stdcall32.FileSave(text) : Plain.FileSave(text);
        }

        /// <summary>Has the host append a script list to its script.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileAppend(string path)
        {
            var text = HostPath.Encode(path, "path");
            return Decorated ? Stdcall32.FileAppend(text) : Plain.FileAppend(text);
        }

        /// <summary>Has the host append the rows of a CSV file for one logical address.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileCSVImport(string path, int logicalAddress)
        {
            var text = HostPath.Encode(path, "path");
            return Decorated ? Stdcall32.FileCSVImport(text, logicalAddress)
                             : Plain.FileCSVImport(text, logicalAddress);
        }

        /// <summary>Has the host export its script as XML.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character that the
        /// system code page cannot carry.</exception>
        public static int QorSLIMbusMVFileXMLExport(string path)
        {
            var text = HostPath.Encode(path, "path");
            return Decorated ? Stdcall32.FileXMLExport(text) : Plain.FileXMLExport(text);
        }

        /// <summary>Has the host empty its script.</summary>
        public static int QorSLIMbusMVFileClearAll()
        {
            return Decorated ? Stdcall32.FileClearAll() : Plain.FileClearAll();
        }
    }
}
