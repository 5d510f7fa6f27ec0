// SPDX-License-Identifier: MIT
// The control channel on Linux: a FIFO made where nothing stands, anything else refused and
// left as it was, what is written read back, and its removal or replacement noticed.
#include "morvane/control_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::ControlChannel;

// Opens a ControlChannel on paths in a fresh temporary directory and checks what it makes, what it
// refuses and what it notices. Open has to succeed before Read, Descriptor or Gone are asked
// anything. Read gives back what has been written so far, or an empty string when nothing is
// waiting.
TEST(ControlChannelOf, AFifoIsMadeAndReadAsWritten) {
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "control fifo";
    ControlChannel channel;
    std::string error;
    ASSERT_TRUE(channel.Open(at.string(), error)) << error;
    EXPECT_EQ(fs::status(at).type(), fs::file_type::fifo);
    EXPECT_GE(channel.Descriptor(), 0);
    EXPECT_EQ(channel.Read(), "");
    EXPECT_FALSE(channel.Gone());
    // Opening a FIFO for writing only with O_NONBLOCK fails when nobody has it open for reading,
    // so a descriptor here also shows that the channel holds the reading end.
    const int writer = open(at.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "rule\n", 5), 5);
    close(writer);
    EXPECT_EQ(channel.Read(), "rule\n");
    EXPECT_EQ(channel.Read(), "") << "the channel's own writer keeps it from reading as ended";
}

TEST(ControlChannelOf, AFileStandingThereIsRefusedAndLeftAsItWas) {
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "control";
    morvane::test::WriteAll(at, "mine\n");
    ControlChannel channel;
    std::string error;
    EXPECT_FALSE(channel.Open(at.string(), error));
    EXPECT_NE(error.find("not a FIFO of ours"), std::string::npos) << error;
    EXPECT_EQ(morvane::test::ReadAll(at), "mine\n");
}

TEST(ControlChannelOf, ARemovedOrReplacedFifoIsGone) {
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "control";
    for (const bool replaced : {false, true}) {
        ControlChannel channel;
        std::string error;
        ASSERT_TRUE(channel.Open(at.string(), error)) << error;
        fs::remove(at);
        if (replaced) {
            // A FIFO stands at the same path again, but not the one the channel opened, so finding
            // a FIFO there isn't enough for Gone to say no.
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        }
        EXPECT_TRUE(channel.Gone()) << (replaced ? "replaced" : "removed");
        // Clears the path for the next round. Removing what is already gone isn't an error.
        fs::remove(at);
    }
}

}  // namespace
