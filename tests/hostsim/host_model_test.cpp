// SPDX-License-Identifier: MIT
#include "host_model.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "QorSLIMbusMorvane_IF.h"
#include "memory_platform.h"
#include "path_mapping.h"
#include "temp_dir.h"

namespace {

using morvane::hostsim::HostModel;

// GoogleTest builds this fixture anew for each test, so no session or script carries over. The
// files sit under "/root/drive_c/s" because the model, given "/root" as its drive root, looks
// there for "C:\s\".
class HostModelTest : public ::testing::Test {
protected:
    HostModelTest() : files(memory), model(files, "/root") {
        memory.Put("/root/drive_c/s/one.lst", "1,A\n2,B\n");
        memory.Put("/root/drive_c/s/two.lst", "3,C\n");
        memory.Put("/root/drive_c/s/bad.lst", "1,A\n\n1,B C\n");
        memory.Put("/root/drive_c/s/rows.csv", "message,payload\nX,01\nY\n");
    }
    // Keeps the code alone: a step count or zero on success, a QOR_MORVANE code on failure. Tests
    // that need the message call Execute themselves.
    int Run(const std::string& text) { return model.Execute(text).code; }

    // Members are built in the order declared, and each takes the one before it, so this order
    // must stay.
    morvane::test::MemoryFiles memory;
    morvane::hostsim::test::MemoryFileStore files;
    HostModel model;
};

TEST_F(HostModelTest, CommandsOutsideASessionAreNotAllowed) {
    EXPECT_EQ(Run("GetSWVersion,003"), morvane::hostsim::kStandInVersion);
    EXPECT_EQ(Run("FileLoad,004,C:\\s\\one.lst"), QOR_MORVANE_ACTION_NOT_ALLOWED);
    EXPECT_EQ(Run("Close,002"), QOR_MORVANE_ACTION_NOT_ALLOWED);
    EXPECT_EQ(Run("Open,001"), QOR_MORVANE_OK);
    EXPECT_TRUE(model.sessionOpen());
    EXPECT_EQ(Run("Close,002"), QOR_MORVANE_OK);
    EXPECT_EQ(Run("FileClearAll,009"), QOR_MORVANE_ACTION_NOT_ALLOWED);
}

TEST_F(HostModelTest, ScriptCommandsCountTheSteps) {
    ASSERT_EQ(Run("Open,001"), 0);
    EXPECT_EQ(Run("FileLoad,004,C:\\s\\one.lst"), 2);
    EXPECT_EQ(Run("FileAppend,006,C:\\s\\two.lst"), 3);
    // The header row of rows.csv is no step, but Y counts without a payload: 3 + 2 = 5. The last
    // argument, 9, becomes the address of the added steps.
    EXPECT_EQ(Run("FileAppend,007,C:\\s\\rows.csv,9"), 5);
    EXPECT_EQ(model.script().AddressAt(model.script().size() - 1), 9);
    EXPECT_EQ(Run("FileSave,005,C:\\s\\out.lst"), 5);
    EXPECT_EQ(Run("FileXMLExport,008,C:\\s\\out.xml"), 5);
    EXPECT_EQ(Run("FileLoad,004,C:\\s\\two.lst"), 1) << "a load replaces the script";
    EXPECT_EQ(Run("FileClearAll,009"), 0);
    EXPECT_TRUE(model.script().empty());
    // The clear emptied only the script in memory, so the file saved earlier still yields its five
    // steps.
    EXPECT_EQ(Run("FileLoad,004,C:\\s\\out.lst"), 5) << "a saved script loads again";
}

TEST_F(HostModelTest, FailuresHaveTheirCodes) {
    ASSERT_EQ(Run("Open,001"), 0);
    ASSERT_EQ(Run("FileLoad,004,C:\\s\\one.lst"), 2);
    EXPECT_EQ(Run("FileLoad,004,C:\\s\\missing.lst"), QOR_MORVANE_NOT_FOUND);
    EXPECT_EQ(Run("FileAppend,007,C:\\s\\missing.csv,1"), QOR_MORVANE_NOT_FOUND);
    memory.Fix("/root/drive_c/s/out.lst");  // another user's
    EXPECT_EQ(Run("FileSave,005,C:\\s\\out.lst"), QOR_MORVANE_FILE_WRITE_ERROR);
    EXPECT_EQ(Run("FileSave,005,"), QOR_MORVANE_FILE_WRITE_ERROR);
    // 256 and -1 lie just outside the range of one byte, and the file itself exists, so the
    // address alone causes the refusal.
    EXPECT_EQ(Run("FileAppend,007,C:\\s\\rows.csv,256"), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(Run("FileAppend,007,C:\\s\\rows.csv,-1"), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(Run("Nonsense,001"), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(model.script().size(), 2u) << "no failure changes the script";

    const auto malformed = model.Execute("FileAppend,006,C:\\s\\bad.lst");
    EXPECT_EQ(malformed.code, QOR_MORVANE_INVALID_VALUE);
    EXPECT_NE(malformed.message.find("line 3"), std::string::npos) << malformed.message;
    EXPECT_EQ(model.script().size(), 2u);
}

TEST(PathMapping, WindowsPathsLandUnderTheDriveRoot) {
    using morvane::hostsim::MapHostPath;
    EXPECT_EQ(MapHostPath("C:\\mva\\Scripts\\testload.lst", "/w"),
              "/w/drive_c/mva/Scripts/testload.lst");
    EXPECT_EQ(MapHostPath("d:/x.csv", "/w/"), "/w/drive_d/x.csv");
    EXPECT_EQ(MapHostPath("/tmp/a.lst", "/w"), "/tmp/a.lst");
    // ".." stops at the drive's root, as on Windows.
    EXPECT_EQ(MapHostPath("C:\\..\\..\\out\\x.lst", "/w"), "/w/drive_c/out/x.lst");
    // The first ".." removes "a"; the second finds nothing left above it and is dropped, leaving
    // "b.lst".
    EXPECT_EQ(MapHostPath("C:\\a\\.\\..\\..\\b.lst", "/w"), "/w/drive_c/b.lst");
    // A backslash separates, as the Windows host reads it, also in a path without a drive.
    EXPECT_EQ(MapHostPath("sub\\a.lst", "/w"), "sub/a.lst");
    EXPECT_EQ(MapHostPath("/tmp/x\\y.lst", "/w"), "/tmp/x/y.lst");
    // The reverse of the mapping: what precedes "/drive_c" is the root, and a directory without
    // such a part gives an empty one.
    EXPECT_EQ(morvane::hostsim::DriveRootOfExchangeDir("/p/drive_c/mva/tmp/"), "/p");
    EXPECT_EQ(morvane::hostsim::DriveRootOfExchangeDir("/home/u/.mva/tmp/"), "");
}

TEST(DiskFiles, AFailedSaveKeepsTheOldFile) {
    morvane::test::TempDir dir;
    const std::string path = (dir.path() / "script.lst").string();
    morvane::hostsim::DiskFileStore files;
    ASSERT_TRUE(files.WriteAtomically(path, "1,OLD\n", true));

    // Make the write fail half way: the file size limit stops it after a few bytes.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error the store
    // can handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so the process may raise it again afterwards.
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = files.WriteAtomically(path, std::string(100, 'x'), true);
    // The limit holds for the whole process, so it is restored before any check can report or a
    // later test writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(morvane::test::ReadAll(path), "1,OLD\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
}

}  // namespace
