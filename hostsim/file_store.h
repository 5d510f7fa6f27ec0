// SPDX-License-Identifier: MIT
// The host's access to files, behind an interface so that its logic is tested without a disk.
// Reads never block and are bounded; writes replace a file whole and never write through a
// planted link, onto a special file, or change an existing file's mode or owner.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "morvane/path_rules.h"

#include "script.h"

namespace morvane::hostsim {

enum class ReadStatus {
    Ok,
    Missing,     // nothing there, or not readable
    NotRegular,  // a FIFO, device, socket or directory
    TooLarge,    // longer than the reader's limit; not read whole
    Failed,      // a read error part way
    Refused,     // one of the exchange files, which the host keeps for itself
};

struct ReadResult {
    ReadResult() = default;
    ReadResult(ReadStatus status_, std::string text_) : status(status_), text(std::move(text_)) {}

    ReadStatus status = ReadStatus::Missing;
    std::string text;
    // Which write of the file this text is: its identity, size and times, the same for as long
    // as nobody writes the file again; empty where the store cannot tell.
    std::string write;
};

// Why a read failed, in a few words for a message.
const char* Describe(ReadStatus status);

class FileStore {
public:
    virtual ~FileStore() = default;
    // How the paths of this store are spelled.
    virtual PathRules Paths() const = 0;
    // The whole file when it is a regular file of at most `limit` bytes.
    virtual ReadResult Read(const std::string& path, std::size_t limit) = 0;
    // Replaces the file as a whole with the text `produce` gives, piece by piece: a failed
    // write leaves the old file untouched. A durable write also reaches the disk before it
    // replaces the old file.
    virtual bool Write(const std::string& path, const TextProducer& produce, bool durable) = 0;

    // Whether two paths name the same directory. A store of real files tells by identity, not
    // by spelling; this default compares the spellings, trailing separators aside.
    virtual bool SameDirectory(const std::string& a, const std::string& b);

    // The same for a text at hand.
    bool WriteAtomically(const std::string& path, const std::string& text, bool durable) {
        bool given = false;
        return Write(
            path,
            [&](std::string& out) {
                if (!given) {
                    out += text;
                    given = true;
                }
                return false;
            },
            durable);
    }
};

// The disk, one implementation per platform.
class DiskFileStore : public FileStore {
public:
    PathRules Paths() const override;
    ReadResult Read(const std::string& path, std::size_t limit) override;
    bool Write(const std::string& path, const TextProducer& produce, bool durable) override;
    bool SameDirectory(const std::string& a, const std::string& b) override;
};

// What every platform's DiskFileStore shares.
// Reads a regular file of `size` bytes through `readSome` (the bytes it put in the buffer, 0 at
// the end, negative on an error), never taking more than `limit`, even from a file that grows
// while it is read.
using ReadSome = std::function<long long(char* buffer, std::size_t capacity)>;
ReadResult ReadWithin(unsigned long long size, std::size_t limit, const ReadSome& readSome);
// Hands each piece the producer gives to `writeAll`; false at the first that fails.
bool WriteProduced(const TextProducer& produce,
                   const std::function<bool(const std::string& piece)>& writeAll);
// A last path component a write may create or replace: not empty, "." or "..".
bool IsWritableName(const std::string& name);

// The files a command names: everything but the four exchange files of the directory served,
// which the host must never read as a script or overwrite as an output.
class CommandFileStore : public FileStore {
public:
    CommandFileStore(FileStore& files, std::string exchangeDir)
        : files_(files), exchangeDir_(std::move(exchangeDir)) {}
    PathRules Paths() const override { return files_.Paths(); }
    ReadResult Read(const std::string& path, std::size_t limit) override;
    bool Write(const std::string& path, const TextProducer& produce, bool durable) override;

    bool IsExchangeFile(const std::string& path) const;

private:
    FileStore& files_;
    std::string exchangeDir_;
};

}  // namespace morvane::hostsim
