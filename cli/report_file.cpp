// SPDX-License-Identifier: MIT
#include "report_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "morvane/directory.h"
#include "morvane/path_rules.h"
#include "morvane/replace_whole.h"
#include "morvane/stdio_file.h"
#include "morvane/stop_request.h"

namespace morvane::cli {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) {
    return error != 0 ? std::strerror(error) : "an unknown error";
}

const char* KindOf(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "a directory";
        case fs::file_type::symlink: return "a symbolic link";
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::character:
        case fs::file_type::block: return "a device";
        case fs::file_type::socket: return "a socket";
        default: return "not a regular file";
    }
}

// Where a path would lie, its folder resolved: a file's place whether or not it exists yet.
fs::path Placed(const std::string& path) {
    std::error_code failure;
    const fs::path absolute = fs::absolute(path, failure);
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), failure);
    return failure ? absolute.lexically_normal() : folder / absolute.filename();
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code failure;
    return fs::equivalent(a, b, failure) || Placed(a) == Placed(b);
}

namespace {

bool InExchangeDir(const std::string& path, const std::string& exchangeDir) {
    // Named by its place, its folder resolved, and by the rules of this machine's names.
    return IsExchangeFile(Placed(path).string(), exchangeDir, ThisMachinesPaths(),
                          [](const std::string& folder, const std::string& dir) {
                              return IsSameDirectory(folder, dir) ||
                                     fs::path(folder) == Placed(dir + "x").parent_path();
                          });
}

}  // namespace

std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

bool WholeFile::Claim(const std::string& path, bool overwrite, const std::string& exchangeDir,
                      std::string& error) {
    if (InExchangeDir(path, exchangeDir)) {
        error = "will not write " + path +
                ": it is one of the exchange directory's own files, "
                "which every call would take for the host's";
        return false;
    }
    std::error_code failure;
    const fs::file_status status = fs::symlink_status(path, failure);
    if (failure && status.type() != fs::file_type::not_found) {
        error = "cannot use " + path + ": " + failure.message();
        return false;
    }
    if (status.type() != fs::file_type::not_found) {
        if (status.type() != fs::file_type::regular) {
            error = "will not replace " + path + ": it is " + KindOf(status.type()) +
                    "; give the path of a regular file";
            return false;
        }
        if (!overwrite) {
            error = path + " already exists; give --overwrite to replace it";
            return false;
        }
    }
    path_ = path;
    return true;
}

bool WholeFile::Replace(const std::string& text, std::string& error) {
    std::error_code failure;
    const fs::file_status status = fs::symlink_status(path_, failure);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        error = "will not replace " + path_ + ": it is now " + KindOf(status.type());
        return false;
    }
    // A stop that ends the process while it is being written takes its temporary file away
    // (stop_request.h).
    const Replacement done = ReplaceWhole(
        path_, [&text](const PieceWriter& write) { return write(text); }, true,
        [](const std::string& temporary) { WritingFile(temporary); });
    if (!done) {
        error =
            (done.failure == Replacement::Failure::Replace ? "cannot replace " : "cannot write ") +
            path_ + ": " + done.reason;
        return false;
    }
    return true;
}

GrowingFile::~GrowingFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool GrowingFile::Start(const std::string& text, const std::string& tail, std::string& error) {
    if (!whole_.Replace(text + tail, error)) {
        return false;
    }
    tail_ = tail;
    end_ = text.size();
    errno = 0;
    // The file just made, never a link put in its place since.
    file_ = OpenToWriteInPlace(path_);
    if (file_ == nullptr) {
        error = "cannot write " + path_ + ": " + Reason(errno);
        return false;
    }
    return true;
}

bool GrowingFile::Append(const std::string& text, std::string& error) {
    std::error_code failure;
    const fs::file_status status = fs::symlink_status(path_, failure);
    if (status.type() != fs::file_type::regular || fs::file_size(path_, failure) != size()) {
        // Another program removed, replaced or changed it: writing on would lose what it did.
        error = "will not write on " + path_ + ": " +
                (status.type() == fs::file_type::not_found ? std::string("it was removed")
                 : status.type() != fs::file_type::regular
                     ? "it is now " + std::string(KindOf(status.type()))
                     : std::string("another program changed it")) +
                " while this wrote it";
        return false;
    }
    // What is added and the tail after it, in one write from where the tail began.
    if (!WriteAt(end_, text + tail_, error)) {
        // Back to what it held before, as far as the disk lets: a part of a rule written over
        // the tail could read as another rule.
        std::string ignored;
        std::fflush(file_);
        std::clearerr(file_);
        static_cast<void>(CutFile(file_, end_));  // the error told is the write's
        WriteAt(end_, tail_, ignored);
        return false;
    }
    end_ += text.size();
    return true;
}

bool GrowingFile::WriteAt(std::size_t at, const std::string& text, std::string& error) {
    errno = 0;
    if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        error = "cannot write " + path_ + ": " + Reason(errno);
        return false;
    }
    return true;
}

}  // namespace morvane::cli
