// The host model's access to script files, behind an interface so that its logic is tested
// without a disk.
#pragma once

#include <optional>
#include <string>

namespace morvane::hostsim {

class FileStore {
public:
    virtual ~FileStore() = default;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<std::string> Read(const std::string& path) = 0;
    // Replaces the file as a whole: a failed write leaves the old file untouched. A durable
    // write also reaches the disk before it replaces the old file.
    virtual bool WriteAtomically(const std::string& path, const std::string& text,
                                 bool durable = true) = 0;
};

class DiskFileStore : public FileStore {
public:
    std::optional<std::string> Read(const std::string& path) override;
    bool WriteAtomically(const std::string& path, const std::string& text,
                         bool durable = true) override;
};

}  // namespace morvane::hostsim
