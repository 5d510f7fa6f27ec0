// SPDX-License-Identifier: MIT
// The traced Windows DLL under Wine, on the prefix's c:\mva\tmp\ with the stand-in host: each
// call appends its line to the file MORVANE_TRACE names, and whatever else stands at that path
// (a directory, a read-only file, a device, a link) leaves every result as it is.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/library_trace.h"

namespace {

// Ends in a backslash, so file names are appended to it directly.
const std::string kPlace = "C:\\mva\\trace-test\\";

// Binary mode keeps line ends as they were written; a file that cannot be opened reads as "".
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// on disk before the next library call.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// An empty path removes the variable, which turns the trace off for the calls that follow.
void Name(const std::string& path) {
    ::SetEnvironmentVariableA("MORVANE_TRACE", path.empty() ? nullptr : path.c_str());
}

class WineTrace : public ::testing::Test {
protected:
    void SetUp() override {
        ::CreateDirectoryA("C:\\mva", nullptr);
        ::CreateDirectoryA(kPlace.c_str(), nullptr);
    }
    // Runs after a failed ASSERT as well, so the variable does not leak into the next test.
    void TearDown() override { Name(""); }
};

TEST_F(WineTrace, EachCallAppendsItsLine) {
    const std::string path = kPlace + "calls.jsonl";
    ::DeleteFileA(path.c_str());
    // A foreign first line serves two checks: it must survive, which shows appending, and the
    // parser must count it as its one skipped line.
    WriteAll(path, "a line of another tool\n");
    Name(path);
    EXPECT_EQ(QorSLIMbusMVGetDLLVersion(), 256);
    EXPECT_EQ(QorSLIMbusMVOpen(), 0);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    EXPECT_EQ(QorSLIMbusMVFileLoad(nullptr), QOR_MORVANE_INVALID_VALUE);
    // The trace is off before Close, which therefore adds no line to the file read below.
    Name("");
    EXPECT_EQ(QorSLIMbusMVClose(), 0);
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.rfind("a line of another tool\n", 0), 0u) << "appended, never truncated";
    const auto trace = morvane::ParseLibraryTrace(text);
    EXPECT_EQ(trace.skipped, 1u);
    // Open, GetSWVersion and the refused FileLoad. GetDLLVersion was called with the trace on and
    // has no line, and the first entry is Open.
    ASSERT_EQ(trace.calls.size(), 3u) << text;
    EXPECT_EQ(trace.calls[0].function, "QorSLIMbusMVOpen");
    EXPECT_EQ(trace.calls[0].directory, "c:\\mva\\tmp\\");
    EXPECT_EQ(trace.calls[0].pid, static_cast<std::int64_t>(::GetCurrentProcessId()));
    EXPECT_EQ(trace.calls[0].thread, static_cast<std::uint64_t>(::GetCurrentThreadId()));
    EXPECT_EQ(trace.calls[1].command, "GetSWVersion,003");
    EXPECT_EQ(trace.calls[1].result, 0x010203);
    EXPECT_FALSE(trace.calls[1].looks.empty());
    EXPECT_EQ(trace.calls[1].statusRead, morvane::StatusRead::Read);
    // A null path is refused before any command is formed, yet the call still gets its line with
    // its result.
    EXPECT_EQ(trace.calls[2].command, std::nullopt);
    EXPECT_EQ(trace.calls[2].result, QOR_MORVANE_INVALID_VALUE);
    ::DeleteFileA(path.c_str());
}

// A case works in two stages: `plant` sets up the path before the library calls, and the function
// it returns checks and cleans up after them. That one returns "" when all held, otherwise what
// went wrong.
struct Hostile {
    const char* name;
    friend void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }
    // Plants what stands at the path, or says why it cannot here; returns what must hold after.
    std::function<std::function<std::string()>(const std::string& path, std::string& skip)> plant;
};

const Hostile kHostile[] = {
    {"Directory",
     [](const std::string& path, std::string&) -> std::function<std::string()> {
         ::CreateDirectoryA(path.c_str(), nullptr);
         return [path] {
             // RemoveDirectory succeeds only on an empty directory, so one call both checks and
             // cleans up.
             const bool empty = ::RemoveDirectoryA(path.c_str()) != 0;
             return empty ? std::string() : std::string("written into");
         };
     }},
    {"ReadOnlyFile",
     [](const std::string& path, std::string&) -> std::function<std::string()> {
         WriteAll(path, "kept\n");
         ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
         // Wine run by root writes a read-only file all the same: then only the results count.
         const HANDLE probe = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         // The probe opens the existing file for appending but writes nothing, so the "kept" text
         // stays valid for the later check.
         const bool writable = probe != INVALID_HANDLE_VALUE;
         if (writable) {
             ::CloseHandle(probe);
         }
         // The text is read first, then the read-only attribute is cleared, because DeleteFile
         // refuses a read-only file.
         return [path, writable] {
             const std::string text = ReadAll(path);
             ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
             ::DeleteFileA(path.c_str());
             return writable || text == "kept\n" ? std::string() : "written: " + text;
         };
     }},
    {"Device",
     [](const std::string&, std::string&) -> std::function<std::string()> {
         // Replaces the path the test has named. The device keeps nothing to look at, so the
         // results of the calls are the whole check.
         Name("NUL");
         return [] { return std::string(); };
     }},
    {"MissingFolder",
     [](const std::string&, std::string&) -> std::function<std::string()> {
         // Also replaces the named path; the trace must not create the missing folder to get its
         // file.
         Name(kPlace + "missing\\calls.jsonl");
         return [] {
             return ::GetFileAttributesA((kPlace + "missing").c_str()) == INVALID_FILE_ATTRIBUTES
                        ? std::string()
                        : std::string("made the folder");
         };
     }},
    {"SymbolicLink",
     [](const std::string& path, std::string& skip) -> std::function<std::string()> {
         const std::string target = kPlace + "target.txt";
         WriteAll(target, "kept\n");
         // Making a link can need a privilege the user lacks; the case is then skipped, not
         // failed.
         if (!::CreateSymbolicLinkA(path.c_str(), target.c_str(), 0)) {
             skip = "no symbolic link can be made here (error " + std::to_string(::GetLastError()) +
                    ")";
         }
         // Deleting the link removes the link itself and not its target, so both are deleted.
         return [path, target] {
             const std::string text = ReadAll(target);
             ::DeleteFileA(path.c_str());
             ::DeleteFileA(target.c_str());
             return text == "kept\n" ? std::string() : "written through the link: " + text;
         };
     }},
};

class HostileWineTrace : public WineTrace, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileWineTrace, LeavesEveryResultUnchanged) {
    const std::string path = kPlace + "hostile.jsonl";
    // Named before planting, because some cases put a path of their own in its place.
    Name(path);
    std::string skip;
    const auto holds = GetParam().plant(path, skip);
    if (!skip.empty()) {
        // Called for its cleanup alone: the link case has already written its target file.
        holds();
        GTEST_SKIP() << skip;
    }
    EXPECT_EQ(QorSLIMbusMVOpen(), 0);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    // Turned off before the check, so the trace is no longer in use while the planted path is read
    // and removed.
    Name("");
    EXPECT_EQ(holds(), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileWineTrace, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& param) {
                             // Becomes the end of the test's name, where GoogleTest takes letters,
                             // digits and underscores, so a case's name must have no blanks or
                             // hyphens.
                             return std::string(param.param.name);
                         });

}  // namespace
