// SPDX-License-Identifier: MIT
// The stand-in host's Windows disk files: reads take only disk files and stay within their
// limit; writes replace a file whole, refuse anything that is not a disk file, and leave no
// temporary file behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "file_store.h"

namespace {

using morvane::hostsim::DiskFileStore;
using morvane::hostsim::ReadStatus;

// Gives each test an empty folder of its own under the temp directory. The process id in the name
// keeps two runs at once apart, but tests within one process reuse the same name, so TearDown must
// remove the folder or the next SetUp fails at CreateDirectoryA.
class DiskFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char base[MAX_PATH];
        ASSERT_NE(::GetTempPathA(sizeof base, base), 0u);
        dir_ = std::string(base) + "morvane-store-" + std::to_string(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryA(dir_.c_str(), nullptr));
        // Added only once the folder exists; from here on tests append a bare file name to dir_.
        dir_ += '\\';
    }
    // Clears one level only: RemoveDirectoryA takes just empty directories, so a test that puts
    // files in a subfolder must delete them itself. The search handle is closed before the folder
    // goes, since an open one would hold it.
    void TearDown() override {
        WIN32_FIND_DATAA found{};
        const HANDLE search = ::FindFirstFileA((dir_ + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..") {
                    continue;
                }
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    ::RemoveDirectoryA((dir_ + name).c_str());
                } else {
                    ::DeleteFileA((dir_ + name).c_str());
                }
            } while (::FindNextFileA(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryA(dir_.c_str());
    }
    // The names in the folder, one line each, in the order Windows lists them.
    std::string Listing() const {
        std::string names;
        WIN32_FIND_DATAA found{};
        const HANDLE search = ::FindFirstFileA((dir_ + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            // A failed search reads the same as an empty folder, so compare against a listing that
            // names something.
            return names;
        }
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") {
                names += name + "\n";
            }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
        return names;
    }

    std::string dir_;
    DiskFileStore store_;
};

TEST_F(DiskFileStoreTest, WritesReplaceWholeAndLeaveNothingAside) {
    const std::string path = dir_ + "script.lst";
    ASSERT_TRUE(store_.WriteAtomically(path, "old\n", false));
    ASSERT_TRUE(store_.WriteAtomically(path, "new text\n", true));
    const auto read = store_.Read(path, 1024);
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.text, "new text\n");
    // An exact match: a temporary file left in the folder would add a second line.
    EXPECT_EQ(Listing(), "script.lst\n");
}

TEST_F(DiskFileStoreTest, ReadsOnlyDiskFilesWithinTheirLimit) {
    ASSERT_TRUE(store_.WriteAtomically(dir_ + "big.lst", std::string(2048, 'x'), false));
    ASSERT_TRUE(::CreateDirectoryA((dir_ + "folder").c_str(), nullptr));
    // The pipe's name lasts only while this handle is open, so it is closed after the loop.
    // Nothing is ever written to it: a Read that went past the file type check would wait for
    // data.
    const HANDLE pipe = ::CreateNamedPipeA("\\\\.\\pipe\\morvane-store-test", PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

    const struct {
        std::string path;
        ReadStatus status;
    } cases[] = {
        {dir_ + "big.lst", ReadStatus::TooLarge},
        {dir_ + "missing.lst", ReadStatus::Missing},
        {dir_ + "folder", ReadStatus::NotRegular},
        {"NUL", ReadStatus::NotRegular},
        {"\\\\.\\pipe\\morvane-store-test", ReadStatus::NotRegular},
    };
    for (const auto& c : cases) {
        const auto read = store_.Read(c.path, 1024);
        EXPECT_EQ(read.status, c.status) << c.path;
        // Holds for big.lst too: 2048 bytes against a limit of 1024 yields no text, not the first
        // 1024 bytes.
        EXPECT_TRUE(read.text.empty()) << c.path;
    }
    ::CloseHandle(pipe);
}

TEST_F(DiskFileStoreTest, RefusesToWriteOverWhatIsNoDiskFile) {
    ASSERT_TRUE(::CreateDirectoryA((dir_ + "folder").c_str(), nullptr));
    EXPECT_FALSE(store_.WriteAtomically(dir_ + "folder", "text", false));
    EXPECT_FALSE(store_.WriteAtomically("NUL", "text", false));
    EXPECT_FALSE(store_.WriteAtomically(dir_ + "no-such-folder\\x.lst", "text", false));
    // The subfolder is still there, and none of the three refused writes left a file beside it.
    EXPECT_EQ(Listing(), "folder\n");
}

TEST_F(DiskFileStoreTest, TellsOneDirectoryByAnySpelling) {
    std::string upper = dir_;
    for (char& c : upper) {
        c = c == '\\' ? '/' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    EXPECT_TRUE(store_.SameDirectory(dir_, upper));
    ASSERT_TRUE(::CreateDirectoryA((dir_ + "other").c_str(), nullptr));
    // The second folder exists and shares the whole of dir_ as its prefix, so neither a missing
    // path nor a prefix comparison explains the answer.
    EXPECT_FALSE(store_.SameDirectory(dir_, dir_ + "other"));
}

}  // namespace
