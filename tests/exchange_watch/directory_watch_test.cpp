// SPDX-License-Identifier: MIT
// The Linux watch told by the directory's events what came and went between two snapshots.
#include "morvane/directory_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "morvane/constants.h"
#include "temp_dir.h"

namespace {

using morvane::DirectoryWatch;
using morvane::Snapshot;
using morvane::test::TempDir;
using morvane::test::WriteAll;

// Waits until the events of what the test just did have come.
Snapshot TakeAfterEvents(DirectoryWatch& watch) {
    EXPECT_EQ(watch.Wait(5000), DirectoryWatch::Wake::Changed);
    return watch.Take();
}

// A watch on a fresh directory.
class Watched : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(watch.Open(dir.withSeparator(), error)) << error;
    }

    TempDir dir;
    DirectoryWatch watch;
    const std::filesystem::path command = dir.path() / morvane::kCommandFileName;
    const std::filesystem::path status = dir.path() / morvane::kStatusFileName;
    const std::filesystem::path busy = dir.path() / morvane::kBusyFileName;
};

TEST_F(Watched, TellsAFileThatCameAndWentUnseenAsBlind) {
    WriteAll(command, "Open,001");
    Snapshot now = TakeAfterEvents(watch);
    EXPECT_TRUE(now.command.present && now.command.appeared);
    EXPECT_FALSE(now.blind) << "a file seen is no file missed";

    WriteAll(status, "0\n");  // a status the watch is too late for
    std::filesystem::remove(status);
    now = TakeAfterEvents(watch);
    EXPECT_TRUE(now.status.appeared);
    EXPECT_FALSE(now.status.present);
    EXPECT_TRUE(now.blind);

    std::filesystem::remove(command);
    now = TakeAfterEvents(watch);
    EXPECT_FALSE(now.blind) << "a command seen and then removed was not missed";

    WriteAll(command, "Close,002");  // a whole exchange between two snapshots
    std::filesystem::remove(command);
    now = TakeAfterEvents(watch);
    EXPECT_TRUE(now.command.appeared && now.blind);
}

// Only a write is a new command: a removal changes the file's change time, and the library's
// removal of a command file the watch holds open would otherwise pass for a second command.
TEST_F(Watched, AChangeOfTheFilesLinksOrModeIsNoNewWrite) {
    WriteAll(command, "Open,001");
    const std::string written = TakeAfterEvents(watch).command.stamp;
    ASSERT_FALSE(written.empty());

    const std::filesystem::path other = dir.path() / "other";
    std::filesystem::create_hard_link(command, other);
    std::filesystem::remove(other);
    std::filesystem::permissions(command, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(TakeAfterEvents(watch).command.stamp, written);

    WriteAll(command, "Close,002");
    EXPECT_NE(TakeAfterEvents(watch).command.stamp, written);
}

// A watch late for its looks: between the wait and the snapshot a host makes its busy file,
// writes its status and drops the busy file. The snapshot holds the busy file's making with the
// status it came before, and what changes after it still wakes the next wait.
TEST_F(Watched, ASnapshotHoldsWhatCameBetweenTheWaitAndItsLooks) {
    WriteAll(command, "GetSWVersion,001");
    ASSERT_TRUE(TakeAfterEvents(watch).command.present);

    WriteAll(busy, "");
    WriteAll(status, "66051\n");
    std::filesystem::remove(busy);
    Snapshot now = watch.Take();
    EXPECT_TRUE(now.status.present && now.status.appeared);
    EXPECT_TRUE(now.busy.appeared && !now.busy.present && now.busyBeforeStatus);
    EXPECT_FALSE(now.blind);

    std::filesystem::remove(status);
    now = TakeAfterEvents(watch);
    EXPECT_FALSE(now.status.present || now.status.appeared || now.busy.appeared);
}

// A busy file made only after the status's write came after it, whatever the events.
TEST_F(Watched, TheEventsTellABusyFileMadeAfterTheStatus) {
    WriteAll(status, "66051\n");
    WriteAll(busy, "");
    std::filesystem::remove(busy);
    const Snapshot now = TakeAfterEvents(watch);
    EXPECT_TRUE(now.busy.appeared && now.status.present);
    EXPECT_FALSE(now.busyBeforeStatus);
}

TEST_F(Watched, ADirectoryGoneBeforeASnapshotEndsTheNextWait) {
    ASSERT_TRUE(std::filesystem::remove(dir.path()));
    watch.Take();
    EXPECT_EQ(watch.Wait(5000), DirectoryWatch::Wake::Lost);
}

}  // namespace
