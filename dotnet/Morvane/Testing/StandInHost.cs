// SPDX-License-Identifier: MIT
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading;

namespace Morvane.Testing
{
    /// <summary>The stand-in host did not start, or did not stop cleanly.</summary>
    [Serializable]
    public class StandInHostException : Exception
    {
        /// <summary>A failure to start or stop, said in <paramref name="message"/>.</summary>
        public StandInHostException(string message) : base(message) { }

        /// <summary>For the serialization of exceptions between application domains.</summary>
        protected StandInHostException(System.Runtime.Serialization.SerializationInfo info,
                                       System.Runtime.Serialization.StreamingContext context)
            : base(info, context) { }
    }

    /// <summary>How a <see cref="StandInHost"/> with a <see cref="StandInHost.Recording"/> takes
    /// it, as vcrpy's record modes.</summary>
    public enum RecordMode
    {
        /// <summary>Record when the recording is missing, else replay it.</summary>
        Once,
        /// <summary>Only replay: a missing recording is an error.</summary>
        None,
        /// <summary>Record anew, replacing the recording.</summary>
        All,
        /// <summary>Record, keeping the rule of every exchange the recording held (so that its
        /// replay is unchanged) and adding the others in their place.</summary>
        NewEpisodes,
    }

    /// <summary>
    /// morvane-hostsim serving an exchange directory for a test: started, truly serving once
    /// <see cref="Start()"/> returns, and stopped cleanly by <see cref="Stop"/>. On Linux (Mono or
    /// .NET), where the stand-in runs beside the library.
    /// </summary>
    /// <remarks>
    /// <para>Before it starts, the exchange directory is made if missing; a directory that holds
    /// anything but the four exchange files is refused and left as it is. The host itself removes
    /// the exchange files an earlier session left, once it holds the directory: where another
    /// host serves it, nothing is touched. After it stops, the exchange files are removed again,
    /// and nothing else.</para>
    /// <para>Only one stand-in serves a directory: a second one is refused with
    /// <see cref="StandInHostException"/>.</para>
    /// <para>With a <see cref="Recording"/>, it replays that recording strictly (a call it holds
    /// no rule for gets -2, and <see cref="Stop"/> throws with the stand-in's message), or, as
    /// <see cref="Mode"/> says, records the test instead: then no stand-in starts, the host that
    /// serves the directory (the real one) answers, and morvanectl record writes the
    /// recording.</para>
    /// </remarks>
    public sealed class StandInHost : IDisposable
    {
        /// <summary>The four files of the exchange, the only ones removed.</summary>
        public static readonly string[] ExchangeFiles =
            { "__MV_cmd.txt", "__MV_busy.txt", "__MV_status.txt", "__MV_reply.bin" };

        // morvane-hostsim's status when another stand-in serves the directory.
        const int StatusDirectoryTaken = 3;

        // How each log line of a strict replay's own begins, its refusals' messages included.
        const string StrictReplayWords = "strict replay: ";

        string files;
        string logPath;
        string savedLog = "";
        Process recorder;
        readonly StringBuilder recorded = new StringBuilder();
        readonly StringBuilder recorderErrors = new StringBuilder();

        /// <summary>The directory to serve, which the library under test uses; null for the
        /// library's own, ~/.mva/tmp/ (a test should not take that).</summary>
        public string ExchangeDir { get; set; }

        /// <summary>The program: MORVANE_HOSTSIM if set, else morvane-hostsim on the
        /// PATH.</summary>
        public string Hostsim { get; set; }

        /// <summary>The folder that holds drive_c, drive_d, ... for Windows paths (--drive-root);
        /// null for the stand-in's default.</summary>
        public string DriveRoot { get; set; }

        /// <summary>Puts the sample script files where the test program's default paths point
        /// (--install-samples). True unless set.</summary>
        public bool InstallSamples { get; set; }

        /// <summary>Scenario rules as text, one per line (morvane-hostsim(1), SCENARIOS).</summary>
        public string Scenario { get; set; }

        /// <summary>A recording of morvanectl record to replay, or to record, as
        /// <see cref="Mode"/> says; null for none. It excludes <see cref="Scenario"/>.</summary>
        public string Recording { get; set; }

        /// <summary>How the <see cref="Recording"/> is taken: <see cref="RecordMode.Once"/>
        /// unless set.</summary>
        public RecordMode Mode { get; set; }

        /// <summary>A replayed rule that is used up answers again (its times= aside), rather
        /// than the call being refused.</summary>
        public bool AllowPlaybackRepeats { get; set; }

        /// <summary>The morvanectl that records: MORVANE_MORVANECTL if set, else morvanectl on
        /// the PATH.</summary>
        public string Morvanectl { get; set; }

        /// <summary>True once <see cref="Start()"/> has begun to record rather than to
        /// serve.</summary>
        public bool IsRecording { get; private set; }

        /// <summary>Further morvane-hostsim options, such as "--force-code", "-2".</summary>
        public IList<string> Options { get; private set; }

        /// <summary>How long to wait for the host to serve, and to stop. 10 s unless set.</summary>
        public TimeSpan Timeout { get; set; }

        /// <summary>The serving host's process ID, or 0 when it does not run.</summary>
        public int ProcessId { get; private set; }

        /// <summary>A stand-in host, not yet started.</summary>
        public StandInHost()
        {
            Hostsim = Environment.GetEnvironmentVariable("MORVANE_HOSTSIM") ?? "morvane-hostsim";
            Morvanectl = Environment.GetEnvironmentVariable("MORVANE_MORVANECTL") ?? "morvanectl";
            InstallSamples = true;
            Options = new List<string>();
            Timeout = TimeSpan.FromSeconds(10);
        }

        /// <summary>A stand-in host serving <paramref name="exchangeDir"/>, started.</summary>
        /// <exception cref="StandInHostException">It did not start serving.</exception>
        public static StandInHost Start(string exchangeDir, params string[] options)
        {
            var host = new StandInHost { ExchangeDir = exchangeDir };
            foreach (var option in options)
            {
                host.Options.Add(option);
            }
            return host.Start();
        }

        /// <summary>The host's log so far (after <see cref="Stop"/>: all of it); while it
        /// records, the lines of morvanectl record.</summary>
        public string Log
        {
            get
            {
                if (recorder != null)
                {
                    lock (recorded)
                    {
                        return recorded.ToString();
                    }
                }
                if (logPath == null)
                {
                    return savedLog;
                }
                try
                {
                    return File.ReadAllText(logPath);
                }
                catch (IOException)
                {
                    return savedLog;
                }
            }
        }

        /// <summary>Starts the host and returns once it serves.</summary>
        /// <exception cref="PlatformNotSupportedException">On Windows.</exception>
        /// <exception cref="StandInHostException">It did not start serving: another host
        /// serves the directory, the directory holds other files, or the program failed.</exception>
        public StandInHost Start()
        {
            if (Environment.OSVersion.Platform == PlatformID.Win32NT)
            {
                throw new PlatformNotSupportedException(
                    "StandInHost runs morvane-hostsim in the background, which it does on Linux");
            }
            if (ProcessId != 0)
            {
                throw new StandInHostException("this stand-in host is already started; Stop() it first");
            }
            // Checked before anything starts: a wait that cannot be kept would fail only after
            // the host serves.
            if (Timeout <= TimeSpan.Zero || Timeout.TotalMilliseconds > int.MaxValue)
            {
                throw new ArgumentOutOfRangeException("Timeout", Timeout,
                    "the timeout must be above zero and at most " + TimeSpan.FromMilliseconds(int.MaxValue));
            }
            if (Recording != null)
            {
                if (Scenario != null)
                {
                    throw new InvalidOperationException("give Scenario or Recording, not both");
                }
                bool exists = File.Exists(Recording);
                if (Mode == RecordMode.None && !exists)
                {
                    throw new StandInHostException("no recording " + Recording + " to replay (RecordMode.None only " +
                                                   "replays: record it with RecordMode.Once or RecordMode.All)");
                }
                if (Mode != RecordMode.None && (Mode != RecordMode.Once || !exists))
                {
                    return StartRecording(exists);
                }
            }
            var arguments = new List<string> { "--background", "--clear-exchange-files" };
            if (ExchangeDir != null)
            {
                CheckExchangeDir(ExchangeDir);
            }
            if (Recording != null)
            {
                arguments.Add("--scenario");
                arguments.Add(Path.GetFullPath(Recording));
                arguments.Add("--strict");
            }
            if (AllowPlaybackRepeats)
            {
                arguments.Add("--allow-playback-repeats");
            }
            files = Path.Combine(Path.GetTempPath(), "morvane-hostsim-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(files);
            logPath = Path.Combine(files, "host.log");
            arguments.Add("--log-file");
            arguments.Add(logPath);
            if (Scenario != null)
            {
                string scenarioPath = Path.Combine(files, "scenario.txt");
                File.WriteAllText(scenarioPath, Scenario);
                arguments.Add("--scenario");
                arguments.Add(scenarioPath);
            }
            if (ExchangeDir != null)
            {
                arguments.Add("--exchange-dir");
                arguments.Add(Path.GetFullPath(ExchangeDir));
            }
            if (DriveRoot != null)
            {
                arguments.Add("--drive-root");
                arguments.Add(Path.GetFullPath(DriveRoot));
            }
            if (InstallSamples)
            {
                arguments.Add("--install-samples");
            }
            arguments.AddRange(Options);
            string line;
            try
            {
                line = string.Join(" ", arguments.Select(Quoted));
            }
            catch (ArgumentException)
            {
                Cleanup();
                throw;
            }

            var start = new ProcessStartInfo(Hostsim, line)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                RedirectStandardInput = true,
            };
            string output, errors;
            int status;
            try
            {
                using (var process = Process.Start(start))
                {
                    process.StandardInput.Close();
                    // Read beside the wait, so that a full pipe cannot hold the program up.
                    var stdout = process.StandardOutput.ReadToEndAsync();
                    var stderr = process.StandardError.ReadToEndAsync();
                    if (!process.WaitForExit((int)Timeout.TotalMilliseconds))
                    {
                        process.Kill();
                        Cleanup();
                        throw new StandInHostException(Hostsim + " did not start serving within " + Timeout.TotalSeconds + " s");
                    }
                    stdout.Wait(Timeout);
                    stderr.Wait(Timeout);
                    output = stdout.IsCompleted ? stdout.Result : "";
                    errors = stderr.IsCompleted ? stderr.Result : "";
                    status = process.ExitCode;
                }
            }
            catch (System.ComponentModel.Win32Exception error)
            {
                Cleanup();
                throw new StandInHostException("cannot run " + Hostsim + ": " + error.Message);
            }
            int pid;
            // On stdout the process ID alone; what it installed goes to stderr.
            if (status == 0 && int.TryParse(output.Trim(), out pid) && pid > 0)
            {
                ProcessId = pid;
                return this;
            }
            string log = Log;
            Cleanup();
            if (status == StatusDirectoryTaken)
            {
                throw new StandInHostException("another host already serves the exchange directory: " + errors + log);
            }
            throw new StandInHostException(Hostsim + " did not start serving (status " + status + "): " + output + errors + log);
        }

        // Records the test with morvanectl record, against the host that serves the directory.
        StandInHost StartRecording(bool exists)
        {
            if (ExchangeDir != null)
            {
                string watched = WatchedDirectory();
                if (watched == null || !SameDirectory(watched, ExchangeDir))
                {
                    throw new StandInHostException(Morvanectl + " watches " + (watched ?? "no directory") + ", not " +
                                                   ExchangeDir + ": it cannot record the test's exchanges");
                }
            }
            string folder = Path.GetDirectoryName(Path.GetFullPath(Recording));
            Directory.CreateDirectory(folder);
            var arguments = new List<string> { "record", Path.GetFullPath(Recording) };
            if (Mode == RecordMode.All)
            {
                arguments.Add("--overwrite");
            }
            else if (Mode == RecordMode.NewEpisodes && exists)
            {
                arguments.Add("--new-episodes");
            }
            var start = new ProcessStartInfo(Morvanectl, string.Join(" ", arguments.Select(Quoted)))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                RedirectStandardInput = true,
            };
            var watching = new ManualResetEvent(false);
            recorded.Clear();
            recorderErrors.Clear();
            try
            {
                recorder = Process.Start(start);
            }
            catch (System.ComponentModel.Win32Exception error)
            {
                recorder = null;
                throw new StandInHostException("cannot run " + Morvanectl + ": " + error.Message);
            }
            recorder.StandardInput.Close();
            // Read as it comes, so that a full pipe never holds the recorder up.
            recorder.OutputDataReceived += (sender, line) =>
            {
                if (line.Data != null)
                {
                    lock (recorded) recorded.Append(line.Data).Append('\n');
                }
            };
            recorder.ErrorDataReceived += (sender, line) =>
            {
                if (line.Data == null)
                {
                    return;
                }
                lock (recorderErrors) recorderErrors.Append(line.Data).Append('\n');
                if (line.Data.StartsWith("morvanectl: watching", StringComparison.Ordinal))
                {
                    watching.Set();  // any exchange after this line is seen
                }
            };
            recorder.BeginOutputReadLine();
            recorder.BeginErrorReadLine();
            var process = recorder;
            var exited = new ManualResetEvent(false);
            process.EnableRaisingEvents = true;
            process.Exited += (sender, args) => exited.Set();
            if (process.HasExited)
            {
                exited.Set();
            }
            int which = WaitHandle.WaitAny(new WaitHandle[] { watching, exited }, Timeout);
            if (which != 0)
            {
                if (!process.HasExited)
                {
                    process.Kill();
                }
                process.WaitForExit();
                recorder = null;
                string errors;
                lock (recorderErrors) errors = recorderErrors.ToString();
                throw new StandInHostException("morvanectl record " + Recording + " did not start watching (status " +
                                               (process.HasExited ? process.ExitCode.ToString() : "none") + "): " + errors);
            }
            IsRecording = true;
            ProcessId = process.Id;
            return this;
        }

        // The directory morvanectl watches and its library uses, as its --version says.
        string WatchedDirectory()
        {
            var start = new ProcessStartInfo(Morvanectl, "--version")
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardInput = true,
            };
            try
            {
                using (var version = Process.Start(start))
                {
                    version.StandardInput.Close();
                    string output = version.StandardOutput.ReadToEnd();
                    version.WaitForExit();
                    const string prefix = "exchange directory ";
                    return output.Split('\n').Select(line => line.TrimEnd('\r'))
                                 .Where(line => line.StartsWith(prefix, StringComparison.Ordinal))
                                 .Select(line => line.Substring(prefix.Length)).FirstOrDefault();
                }
            }
            catch (System.ComponentModel.Win32Exception)
            {
                return null;
            }
        }

        static bool SameDirectory(string a, string b)
        {
            return Path.GetFullPath(a).TrimEnd('/', '\\') == Path.GetFullPath(b).TrimEnd('/', '\\');
        }

        /// <summary>The log lines of the calls a strict replay refused so far, since no rule of
        /// its recording took them: each names the call and the rule it came nearest to.</summary>
        public IList<string> Refusals
        {
            get
            {
                if (IsRecording)
                {
                    return new List<string>();
                }
                return Log.Split('\n').Where(line => line.Contains("  => ") && line.Contains(StrictReplayWords)).ToList();
            }
        }

        // Ends the recording as Ctrl+C does: the exchange under way is told as far as it got,
        // and the recording is complete.
        string StopRecording()
        {
            var process = recorder;
            ProcessId = 0;
            bool stopped = process.HasExited || (Signal(process.Id, "INT") && process.WaitForExit((int)Timeout.TotalMilliseconds));
            if (!stopped)
            {
                process.Kill();
                process.WaitForExit();
            }
            process.WaitForExit();  // and its output read to the end
            int status = process.ExitCode;
            string lines, errors;
            lock (recorded) lines = recorded.ToString();
            lock (recorderErrors) errors = recorderErrors.ToString();
            process.Dispose();
            recorder = null;
            IsRecording = false;
            savedLog = lines;
            if (!stopped)
            {
                throw new StandInHostException("morvanectl record did not stop within " + Timeout.TotalSeconds + " s and was killed: " + errors);
            }
            if (status != 0)
            {
                throw new StandInHostException("morvanectl record " + Recording + " ended with status " + status + ": " + errors);
            }
            return lines;
        }

        /// <summary>Stops the host with SIGTERM, waits until it has gone, and returns its log.
        /// It leaves no busy file; the exchange files are removed. A recording ends as Ctrl+C
        /// ends morvanectl record, and the recorder's lines are returned.</summary>
        /// <exception cref="StandInHostException">It did not stop in time (it is then killed),
        /// left its busy file, or replayed a recording strictly and refused calls it held no
        /// rule for; or the recorder did not end cleanly.</exception>
        public string Stop()
        {
            if (recorder != null)
            {
                return StopRecording();
            }
            if (ProcessId == 0)
            {
                return Log;
            }
            int pid = ProcessId;
            ProcessId = 0;
            if (!Running(pid))
            {
                string ended = Log;
                Cleanup();
                if (ExchangeDir != null)
                {
                    ClearExchangeFiles(ExchangeDir);
                }
                throw new StandInHostException("morvane-hostsim had already ended before Stop() (killed from outside?): " + ended);
            }
            bool stopped = Signal(pid, "TERM") && WaitUntilGone(pid, Timeout);
            if (!stopped)
            {
                Signal(pid, "KILL");
                WaitUntilGone(pid, Timeout);
            }
            string log = Log;
            Cleanup();
            bool busyLeft = ExchangeDir != null && File.Exists(Path.Combine(ExchangeDir, "__MV_busy.txt"));
            if (ExchangeDir != null)
            {
                ClearExchangeFiles(ExchangeDir);
            }
            if (!stopped)
            {
                throw new StandInHostException("morvane-hostsim did not stop within " + Timeout.TotalSeconds + " s and was killed: " + log);
            }
            if (busyLeft)
            {
                throw new StandInHostException("morvane-hostsim left its busy file behind: " + log);
            }
            var refused = Refusals;
            if (refused.Count > 0)
            {
                throw new StandInHostException("the strict replay of " + Recording + " refused calls it holds no rule for:\n" +
                                               string.Join("\n", refused));
            }
            return log;
        }

        /// <summary>Stops the host if it runs, without throwing: call <see cref="Stop"/> to
        /// learn whether it stopped cleanly.</summary>
        public void Dispose()
        {
            try
            {
                Stop();
            }
            catch (StandInHostException)
            {
            }
        }

        /// <summary>Makes <paramref name="directory"/> if needed and removes the exchange files
        /// from it; refuses a directory that holds anything else, leaving it as it is. Only for a
        /// directory that no host serves: <see cref="Start()"/> leaves that to its host.</summary>
        /// <exception cref="StandInHostException">The directory holds other files.</exception>
        public static void PrepareExchangeDir(string directory)
        {
            CheckExchangeDir(directory);
            ClearExchangeFiles(directory);
        }

        // Makes the directory if needed; refuses one that holds anything but the exchange files.
        static void CheckExchangeDir(string directory)
        {
            Directory.CreateDirectory(directory);
            var foreign = Directory.GetFileSystemEntries(directory)
                                   .Select(Path.GetFileName)
                                   .Where(name => !ExchangeFiles.Contains(name))
                                   .OrderBy(name => name, StringComparer.Ordinal)
                                   .ToList();
            if (foreign.Count > 0)
            {
                throw new StandInHostException("the exchange directory " + directory +
                    " holds other files than the exchange files (" + string.Join(", ", foreign) +
                    "); it is left as it is");
            }
        }

        static void ClearExchangeFiles(string directory)
        {
            foreach (var name in ExchangeFiles)
            {
                string path = Path.Combine(directory, name);
                if (File.Exists(path))
                {
                    File.Delete(path);
                }
            }
        }

        void Cleanup()
        {
            if (logPath != null)
            {
                savedLog = Log;
                logPath = null;
            }
            if (files != null)
            {
                try
                {
                    Directory.Delete(files, true);
                }
                catch (IOException)
                {
                }
                files = null;
            }
        }

        static string Quoted(string argument)
        {
            if (argument.IndexOf('\0') >= 0)
            {
                throw new ArgumentException("an argument of morvane-hostsim cannot hold a NUL character: " +
                                            argument.Replace("\0", "\\0"));
            }
            // Mono splits the argument line as a POSIX shell would (quotes, backslashes): each
            // argument goes in single quotes, a quote in it as '\''.
            if (Type.GetType("Mono.Runtime") != null)
            {
                return "'" + argument.Replace("'", "'\\''") + "'";
            }
            // .NET splits it as the Windows C runtime does.
            if (argument.Length > 0 && argument.IndexOfAny(new[] { ' ', '\t', '"', '\\' }) < 0)
            {
                return argument;
            }
            var quoted = new StringBuilder("\"");
            int backslashes = 0;
            foreach (char c in argument)
            {
                if (c == '\\')
                {
                    backslashes++;
                    continue;
                }
                quoted.Append('\\', c == '"' ? backslashes * 2 + 1 : backslashes);
                backslashes = 0;
                quoted.Append(c);
            }
            quoted.Append('\\', backslashes * 2);
            return quoted.Append('"').ToString();
        }

        // The host's process is there and no zombie.
        static bool Running(int pid)
        {
            return !WaitUntilGone(pid, TimeSpan.Zero);
        }

        static bool Signal(int pid, string signal)
        {
            var start = new ProcessStartInfo("kill", "-" + signal + " " + pid) { UseShellExecute = false };
            using (var kill = Process.Start(start))
            {
                kill.WaitForExit();
                return kill.ExitCode == 0;
            }
        }

        // The host runs in a process of its own, not a child of this one: it has gone once
        // /proc no longer lists it, or lists it as a zombie that nobody has reaped yet.
        static bool WaitUntilGone(int pid, TimeSpan timeout)
        {
            var watch = Stopwatch.StartNew();
            do
            {
                string stat;
                try
                {
                    stat = File.ReadAllText("/proc/" + pid + "/stat");
                }
                catch (IOException)
                {
                    return true;
                }
                catch (UnauthorizedAccessException)
                {
                    return true;
                }
                int end = stat.LastIndexOf(')');
                if (end > 0 && end + 2 < stat.Length && stat[end + 2] == 'Z')
                {
                    return true;
                }
                if (watch.Elapsed >= timeout)
                {
                    return false;
                }
                Thread.Sleep(10);
            } while (true);
        }
    }
}
