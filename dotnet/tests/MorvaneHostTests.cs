// SPDX-License-Identifier: MIT
// The binding against the stand-in host, through the library build whose exchange directory is
// the test one (Morvane.dll.config beside the assembly names it; MORVANE_TEST_EXCHANGE_DIR).
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using Morvane;
using Morvane.Testing;
using NUnit.Framework;

namespace Morvane.Tests
{
    [TestFixture]
    public class MorvaneHostTests
    {
        const string Scripts = @"C:\mva\Scripts\";
        string scratch;

        static string ExchangeDir
        {
            get
            {
                string directory = Environment.GetEnvironmentVariable("MORVANE_TEST_EXCHANGE_DIR");
                if (string.IsNullOrEmpty(directory))
                {
                    Assert.Fail("MORVANE_TEST_EXCHANGE_DIR is not set: these tests never take the user's own exchange directory");
                }
                return directory;
            }
        }

        // The tests' one polling wait: looks at the condition every few milliseconds until it
        // holds (true) or a generous budget runs out (false, after one last look), so that a
        // loaded machine makes a test slower, never failing.
        static bool WaitFor(Func<bool> holds)
        {
            var watch = Stopwatch.StartNew();
            while (!holds())
            {
                if (watch.Elapsed >= TimeSpan.FromSeconds(30))
                {
                    return holds();
                }
                Thread.Sleep(2);
            }
            return true;
        }

        static string CommandFile
        {
            get { return Path.Combine(ExchangeDir, "__MV_cmd.txt"); }
        }

        [SetUp]
        public void MakeScratch()
        {
            scratch = Path.Combine(Path.GetTempPath(), "morvane-dotnet-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(scratch);
            StandInHost.PrepareExchangeDir(ExchangeDir);
        }

        [TearDown]
        public void RemoveScratch()
        {
            Directory.Delete(scratch, true);
        }

        StandInHost Host(string scenario = null)
        {
            var host = new StandInHost { ExchangeDir = ExchangeDir, DriveRoot = scratch, Scenario = scenario };
            return host.Start();
        }

        // No host serves here: a call that went out would wait out the library's whole wait and
        // leave its command file, which no clock need tell.
        [Test]
        public void GetDllVersionNeedsNoHost()
        {
            Assert.AreEqual(256, new MorvaneHost().GetDllVersion());
            Assert.AreEqual(256, NativeMethods.QorSLIMbusMVGetDLLVersion());
            Assert.IsFalse(File.Exists(CommandFile), "the version is no command");
        }

        [Test]
        public void EveryMethodAgainstTheStandInHost()
        {
            var library = new MorvaneHost();
            using (var host = Host())
            {
                var refused = Assert.Throws<MorvaneException>(() => library.Load(Scripts + "testload.lst"));
                Assert.AreEqual(-2, refused.Code);
                Assert.AreEqual("QOR_MORVANE_ACTION_NOT_ALLOWED", refused.Name);
                Assert.AreEqual("QorSLIMbusMVFileLoad", refused.Function);

                Assert.AreEqual(0, library.Open());
                Assert.AreEqual(0x010203, library.GetSWVersion());
                int first, second, third;
                Assert.AreEqual(0x010203, library.GetSWVersion(out first, out second, out third));
                Assert.AreEqual(new[] { 1, 2, 3 }, new[] { first, second, third });
                Assert.AreEqual(4, library.Load(Scripts + "testload.lst"));
                Assert.AreEqual(6, library.Append(Scripts + "testappend.lst"));
                Assert.AreEqual(9, library.CsvImport(Scripts + "testcsv.csv", 12));
                string xml = Path.Combine(scratch, "out.xml");
                string list = Path.Combine(scratch, "out.lst");
                Assert.AreEqual(9, library.XmlExport(xml));
                Assert.AreEqual(9, library.Save(list));
                Assert.IsTrue(File.ReadAllText(xml).Contains("address=\"12\""), "the CSV rows went to address 12");
                Assert.AreEqual(9, File.ReadAllLines(list).Count(line => line.Length > 0 && line[0] != '#'));
                Assert.AreEqual(0, library.ClearAll());
                var missing = Assert.Throws<MorvaneException>(() => library.Load(Path.Combine(scratch, "missing.lst")));
                Assert.AreEqual(ResultCodes.NotFound, missing.Code);
                Assert.AreEqual(0, library.Close());
                Assert.AreEqual(0, NativeMethods.QorSLIMbusMVOpen(), "the raw calls return the codes");
                Assert.AreEqual(-1, NativeMethods.QorSLIMbusMVFileLoad(Path.Combine(scratch, "missing.lst")));
                host.Stop();
            }
        }

        [Test]
        public void TheTracedLibraryAppendsALineForEachCall()
        {
            string trace = Path.Combine(scratch, "calls.jsonl");
            try
            {
                var library = new MorvaneHost(trace);
                Assert.AreEqual(trace, Environment.GetEnvironmentVariable("MORVANE_TRACE"));
                using (var host = Host())
                {
                    Assert.AreEqual(0, library.Open());
                    Assert.AreEqual(0x010203, library.GetSWVersion());
                    host.Stop();
                }
            }
            finally
            {
                NativeMethods.EnableTrace(null);
            }
            Assert.IsNull(Environment.GetEnvironmentVariable("MORVANE_TRACE"));
            string[] lines = File.ReadAllLines(trace);
            Assert.AreEqual(2, lines.Length, string.Join("\n", lines));
            StringAssert.Contains("\"function\":\"QorSLIMbusMVOpen\"", lines[0]);
            StringAssert.Contains("\"result\":0,", lines[0]);
            StringAssert.Contains("\"command\":\"GetSWVersion,003\"", lines[1]);
            StringAssert.Contains("\"result\":66051,", lines[1]);
        }

        // Each method's failure, with its function, code, name and words.
        static readonly object[][] Failures =
        {
            new object[] { "QorSLIMbusMVOpen", -1, "QOR_MORVANE_NOT_FOUND", "the host did not find the file or item" },
            new object[] { "QorSLIMbusMVClose", -2, "QOR_MORVANE_ACTION_NOT_ALLOWED", "the host does not allow this now" },
            new object[] { "QorSLIMbusMVGetSWVersion", -3, "QOR_MORVANE_FILE_WRITE_ERROR", "the command could not be written" },
            new object[] { "QorSLIMbusMVFileLoad", -4, "QOR_MORVANE_FILE_READ_ERROR", "no answer from the host in time" },
            new object[] { "QorSLIMbusMVFileSave", -5, "QOR_MORVANE_XML_TRANSLATION_ERROR", "the host could not translate the XML" },
            new object[] { "QorSLIMbusMVFileAppend", -6, "QOR_MORVANE_COMMAND_BUSY", "the host is busy" },
            new object[] { "QorSLIMbusMVFileCSVImport", -7, "QOR_MORVANE_INVALID_VALUE", "a value was refused as invalid" },
            new object[] { "QorSLIMbusMVFileXMLExport", -9, null, "an unnamed failure from the host" },
            new object[] { "QorSLIMbusMVFileClearAll", -100, null, "an unnamed failure from the host" },
        };

        [Test]
        public void EachFailureThrowsWithItsCodeNameAndWords()
        {
            const string scenario = "Open result=-1\nClose result=-2\nGetSWVersion result=-3\n" +
                                    "FileLoad result=-4\nFileSave result=-5\n006 result=-6\n" +
                                    "007 result=-7\nFileXMLExport result=-9\nFileClearAll result=-100\n";
            var library = new MorvaneHost();
            var calls = new Dictionary<string, Func<int>>
            {
                { "QorSLIMbusMVOpen", library.Open },
                { "QorSLIMbusMVClose", library.Close },
                { "QorSLIMbusMVGetSWVersion", library.GetSWVersion },
                { "QorSLIMbusMVFileLoad", () => library.Load("a.lst") },
                { "QorSLIMbusMVFileSave", () => library.Save("a.lst") },
                { "QorSLIMbusMVFileAppend", () => library.Append("a.lst") },
                { "QorSLIMbusMVFileCSVImport", () => library.CsvImport("a.csv", 3) },
                { "QorSLIMbusMVFileXMLExport", () => library.XmlExport("a.xml") },
                { "QorSLIMbusMVFileClearAll", library.ClearAll },
            };
            using (var host = Host(scenario))
            {
                foreach (var failure in Failures)
                {
                    string function = (string)failure[0], name = (string)failure[2], words = (string)failure[3];
                    int code = (int)failure[1];
                    var thrown = Assert.Throws<MorvaneException>(() => calls[function](), function);
                    Assert.AreEqual(function, thrown.Function);
                    Assert.AreEqual(code, thrown.Code, function);
                    Assert.AreEqual(name, thrown.Name, function);
                    string expected = function + " failed with " + code + (name == null ? "" : " " + name) + " (" + words + ")";
                    Assert.AreEqual(expected, thrown.Message);
                    Assert.AreEqual(name, ResultCodes.Name(code));
                }
                host.Stop();
            }
        }

        static IEnumerable<TestCaseData> RefusedPaths()
        {
            var calls = new Dictionary<string, Action<string>>
            {
                { "Load", path => new MorvaneHost().Load(path) },
                { "Save", path => new MorvaneHost().Save(path) },
                { "Append", path => new MorvaneHost().Append(path) },
                { "CsvImport", path => new MorvaneHost().CsvImport(path, 1) },
                { "XmlExport", path => new MorvaneHost().XmlExport(path) },
                { "raw FileLoad", path => NativeMethods.QorSLIMbusMVFileLoad(path) },
                { "raw FileCSVImport", path => NativeMethods.QorSLIMbusMVFileCSVImport(path, 1) },
            };
            foreach (var call in calls)
            {
                // A lone surrogate: no code page carries it, UTF-8 included.
                yield return new TestCaseData(call.Value, "script\uD800.lst", typeof(ArgumentException)).SetName(call.Key + " unrepresentable");
                yield return new TestCaseData(call.Value, "three.lst\0garbage", typeof(ArgumentException)).SetName(call.Key + " NUL");
                yield return new TestCaseData(call.Value, null, typeof(ArgumentNullException)).SetName(call.Key + " null");
            }
        }

        // No host serves here: a call that went out would wait out the library's whole wait and
        // leave its command file.
        [TestCaseSource("RefusedPaths")]
        public void APathThatCannotGoWholeIsRefusedBeforeAnythingIsSent(Action<string> call, string path, Type refusal)
        {
            var thrown = Assert.Catch<ArgumentException>(() => call(path));
            Assert.AreEqual(refusal, thrown.GetType(), thrown.Message);
            Assert.AreEqual("path", thrown.ParamName);
            Assert.IsFalse(File.Exists(CommandFile), "nothing was sent");
        }

        [Test]
        public void FourThreadsAtOnceEachGetTheirOwnAnswer()
        {
            const string scenario = "FileLoad path=*one.lst result=1\nFileLoad path=*two.lst result=2\n" +
                                    "FileLoad path=*three.lst result=3\nFileLoad path=*four.lst result=4\n";
            var names = new[] { "one", "two", "three", "four" };
            var results = new int[names.Length];
            var errors = new List<Exception>();
            using (var host = Host(scenario))
            {
                var library = new MorvaneHost();
                var start = new ManualResetEvent(false);
                var threads = names.Select((name, index) => new Thread(() =>
                {
                    start.WaitOne();
                    try
                    {
                        results[index] = library.Load(Scripts + name + ".lst");
                    }
                    catch (Exception error)
                    {
                        lock (errors) errors.Add(error);
                    }
                })).ToList();
                threads.ForEach(thread => thread.Start());
                start.Set();
                threads.ForEach(thread => thread.Join());
                CollectionAssert.IsEmpty(errors);
                Assert.AreEqual(new[] { 1, 2, 3, 4 }, results);
                string log = host.Stop();
                Assert.AreEqual(4, log.Split('\n').Count(line => line.Contains("FileLoad,004,")), log);
            }
        }

        // 32-bit Windows exports each function as "_" NAME "@" and its arguments' bytes; the rest
        // by the plain name. Both tables declare the same ten functions.
        [Test]
        public void EachDeclarationNamesItsOwnEntryPoint()
        {
            var tables = typeof(NativeMethods).GetNestedTypes(BindingFlags.NonPublic);
            var plain = tables.Single(type => type.Name == "Plain").GetMethods(BindingFlags.Static | BindingFlags.NonPublic);
            var decorated = tables.Single(type => type.Name == "Stdcall32").GetMethods(BindingFlags.Static | BindingFlags.NonPublic);
            Assert.AreEqual(10, plain.Length);
            CollectionAssert.AreEquivalent(plain.Select(method => method.Name), decorated.Select(method => method.Name));
            foreach (var method in plain)
            {
                var twin = decorated.Single(other => other.Name == method.Name);
                string name = "QorSLIMbusMV" + method.Name;
                int bytes = 4 * method.GetParameters().Length;
                Assert.AreEqual(name, EntryPoint(method));
                Assert.AreEqual("_" + name + "@" + bytes, EntryPoint(twin));
                Assert.AreEqual(CallingConvention.StdCall, twin.GetCustomAttribute<DllImportAttribute>().CallingConvention);
                Assert.AreEqual(method.GetParameters().Select(p => p.ParameterType), twin.GetParameters().Select(p => p.ParameterType));
                Assert.IsNotNull(typeof(NativeMethods).GetMethod(name), "NativeMethods." + name);
            }
        }

        static string EntryPoint(MethodInfo method)
        {
            return method.GetCustomAttribute<DllImportAttribute>().EntryPoint;
        }

        [Test]
        public void ASecondStandInHostIsRefused()
        {
            using (var first = Host())
            {
                var second = new StandInHost { ExchangeDir = ExchangeDir, DriveRoot = scratch };
                var refused = Assert.Throws<StandInHostException>(() => second.Start());
                StringAssert.Contains("another host already serves", refused.Message);
                Assert.AreEqual(0, new MorvaneHost().Open(), "the first one still serves");
                first.Stop();
            }
        }

        [Test]
        public void AnExchangeDirectoryWithOtherFilesIsLeftAsItIs()
        {
            string other = Path.Combine(ExchangeDir, "keep.txt");
            File.WriteAllText(other, "mine");
            File.WriteAllText(Path.Combine(ExchangeDir, "__MV_status.txt"), "0\n");
            try
            {
                var refused = Assert.Throws<StandInHostException>(() => Host());
                StringAssert.Contains("keep.txt", refused.Message);
                Assert.AreEqual("mine", File.ReadAllText(other));
                Assert.IsTrue(File.Exists(Path.Combine(ExchangeDir, "__MV_status.txt")), "nothing removed");
            }
            finally
            {
                File.Delete(other);
                File.Delete(Path.Combine(ExchangeDir, "__MV_status.txt"));
            }
        }

        // A host that serves already keeps its files: a call under way there gets its answer.
        [Test]
        public void ASecondStandInHostTouchesNothingOfTheFirst()
        {
            using (var first = Host("GetSWVersion delay-ms=3000\n"))
            {
                int answer = 0;
                var call = new Thread(() => answer = new MorvaneHost().GetSWVersion());
                call.Start();
                string busy = Path.Combine(ExchangeDir, "__MV_busy.txt");
                Assert.IsTrue(WaitFor(() => File.Exists(busy)), "the host took no busy file");
                var second = new StandInHost { ExchangeDir = ExchangeDir, DriveRoot = scratch };
                Assert.Throws<StandInHostException>(() => second.Start());
                Assert.IsTrue(File.Exists(busy) && File.Exists(CommandFile), "nothing of the first removed");
                call.Join();
                Assert.AreEqual(0x010203, answer, "the call under way got its own answer");
                first.Stop();
            }
        }

        // What cannot be kept is refused before anything starts: nothing serves, nothing is left.
        [TestCase(0)]
        [TestCase(-1)]
        [TestCase(int.MaxValue)]
        public void ATimeoutThatCannotBeKeptIsRefusedBeforeStarting(int seconds)
        {
            string[] before = Directory.GetDirectories(Path.GetTempPath(), "morvane-hostsim-*");
            var host = new StandInHost { ExchangeDir = ExchangeDir, DriveRoot = scratch,
                                         Timeout = TimeSpan.FromSeconds(seconds) };
            Assert.Throws<ArgumentOutOfRangeException>(() => host.Start());
            Assert.AreEqual(0, host.ProcessId);
            CollectionAssert.AreEquivalent(before, Directory.GetDirectories(Path.GetTempPath(), "morvane-hostsim-*"));
            using (var next = Host())
            {
                Assert.AreNotEqual(0, next.ProcessId, "no host was left serving");
                next.Stop();
            }
        }

        // Each argument arrives whole, whatever it holds; one that cannot is refused.
        [TestCase("O'Brien")]
        [TestCase("back\\\\slash\\")]
        [TestCase("line\nfeed")]
        [TestCase("two  blanks \"quoted\"")]
        public void AnExchangeDirectoryArrivesWhole(string name)
        {
            string directory = Path.Combine(scratch, name);
            var host = new StandInHost { ExchangeDir = directory, DriveRoot = scratch };
            host.Start();
            try
            {
                Assert.IsTrue(Directory.Exists(directory), "the directory named is the one served");
                // Nothing made of a name split in two.
                foreach (string made in Directory.GetDirectories(scratch))
                {
                    Assert.IsTrue(made == directory || Path.GetFileName(made).StartsWith("drive_"), made);
                }
            }
            finally
            {
                host.Stop();
            }
            var nul = new StandInHost { ExchangeDir = scratch + "/a\0b", DriveRoot = scratch };
            Assert.Throws<ArgumentException>(() => nul.Start());
        }

        // A host killed from outside is said to be so, not to have outlived its timeout.
        [Test]
        public void StopAfterTheHostWasKilledSaysSo()
        {
            var host = Host();
            Process.Start("kill", "-KILL " + host.ProcessId).WaitForExit();
            string stat = "/proc/" + host.ProcessId + "/stat";
            WaitFor(() => !File.Exists(stat) || File.ReadAllText(stat).Contains(") Z"));
            var ended = Assert.Throws<StandInHostException>(() => host.Stop());
            StringAssert.Contains("had already ended", ended.Message);
            Assert.AreEqual(0, host.ProcessId);
        }

        StandInHost Cassette(string recording, RecordMode mode)
        {
            return new StandInHost { ExchangeDir = ExchangeDir, DriveRoot = scratch, Recording = recording, Mode = mode };
        }

        // One session of the test under record: Open, GetSWVersion (its result), maybe ClearAll,
        // Close. Recorded against a stand-in in the real host's role that answers GetSWVersion
        // with `realVersion`, when one is given; else replayed.
        int Session(string recording, RecordMode mode, bool clearAll, int realVersion = 0)
        {
            var library = new MorvaneHost();
            StandInHost real = realVersion != 0 ? Host("GetSWVersion result=" + realVersion + "\n") : null;
            try
            {
                var host = Cassette(recording, mode).Start();
                Assert.AreEqual(realVersion != 0, host.IsRecording, mode.ToString());
                int version;
                try
                {
                    Assert.AreEqual(0, library.Open());
                    version = library.GetSWVersion();
                    if (clearAll)
                    {
                        Assert.AreEqual(0, library.ClearAll());
                    }
                    Assert.AreEqual(0, library.Close());
                }
                catch (MorvaneException error)
                {
                    host.Dispose();
                    Assert.Fail(mode + (host.IsRecording ? " recording: " : " replaying: ") + error.Message + "\n" +
                                (File.Exists(recording) ? File.ReadAllText(recording) : "(no recording)"));
                    throw;
                }
                catch
                {
                    host.Dispose();
                    throw;
                }
                host.Stop();  // throws for a refused call, or a recorder that did not end cleanly
                return version;
            }
            finally
            {
                if (real != null)
                {
                    real.Stop();
                }
            }
        }

        // Recordings as cassettes: made with Once against a stand-in in the real host's role and
        // then replayed strictly; a call added fails with the stand-in's message; NewEpisodes adds
        // it and replays the rest unchanged; All records anew.
        [Test]
        public void RecordModesRecordReplayStrictlyAndAddNewEpisodes()
        {
            string recording = Path.Combine(scratch, "recordings", "session.rec");
            var missing = Assert.Throws<StandInHostException>(() => Cassette(recording, RecordMode.None).Start());
            StringAssert.Contains("no recording", missing.Message);

            Assert.AreEqual(6, Session(recording, RecordMode.Once, false, 6));
            string recorded = File.ReadAllText(recording);
            StringAssert.StartsWith("# Recorded by morvanectl record", recorded);
            Assert.AreEqual(6, Session(recording, RecordMode.Once, false), "replayed, the real host gone");

            var added = Cassette(recording, RecordMode.None).Start();
            try
            {
                var library = new MorvaneHost();
                library.Open();
                library.GetSWVersion();
                var refused = Assert.Throws<MorvaneException>(() => library.ClearAll());
                Assert.AreEqual(-2, refused.Code);
                StringAssert.Contains("FileClearAll,009  => -2  strict replay: no rule takes this command", added.Refusals.Single());
                library.Close();
            }
            catch
            {
                added.Dispose();  // no host outlives a failed test
                throw;
            }
            var stopped = Assert.Throws<StandInHostException>(() => added.Stop());
            StringAssert.Contains("strict replay: no rule takes this command; the nearest is line", stopped.Message);
            Assert.AreEqual(recorded, File.ReadAllText(recording));

            Assert.AreEqual(7, Session(recording, RecordMode.NewEpisodes, true, 7));
            Assert.AreEqual(6, Session(recording, RecordMode.None, true), "the rules met are kept, the new one added");
            Assert.AreEqual(7, Session(recording, RecordMode.All, false, 7));
            Assert.AreEqual(7, Session(recording, RecordMode.None, false));
            StringAssert.DoesNotContain("FileClearAll", File.ReadAllText(recording));
        }

        [Test]
        public void StoppingRemovesOnlyTheExchangeFiles()
        {
            var host = Host("Open never-answer\n");
            Assert.Throws<MorvaneException>(() => new MorvaneHost().Open());  // leaves its command
            string other = Path.Combine(scratch, "kept.txt");
            File.WriteAllText(other, "x");
            host.Stop();
            CollectionAssert.IsEmpty(Directory.GetFileSystemEntries(ExchangeDir));
            Assert.IsTrue(File.Exists(other));
            Assert.AreEqual(0, host.ProcessId);
        }
    }
}
