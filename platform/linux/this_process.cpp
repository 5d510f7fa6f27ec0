// SPDX-License-Identifier: MIT
#include "morvane/this_process.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvane {

// Gives the process's ids, reads and sets its environment, and makes temporary files. Unset and
// empty variables count as the same: EnvironmentValue returns an empty string for both, and
// SetEnvironmentValue removes a variable given an empty value.
std::int64_t ThisProcessId() noexcept {
    return static_cast<std::int64_t>(getpid());
}

std::uint64_t ThisThreadId() noexcept {
    return static_cast<std::uint64_t>(syscall(SYS_gettid));
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

void SetEnvironmentValue(const char* name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}

std::string NewPrivateFile(const char* stem, std::string& why) {
    const char* tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is passed over, so the path returned is absolute.
    std::string pattern = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    if (pattern.back() != '/') {
        pattern += '/';
    }
    pattern += stem;
    pattern += "-XXXXXX";
    // mkstemp creates the file and writes the letters it chose over the Xs in pattern itself.
    const int fd = mkstemp(pattern.data());  // 0600
    if (fd < 0) {
        why = "no temporary file could be made in " + pattern.substr(0, pattern.rfind('/')) + ": " +
              std::strerror(errno);
        return {};
    }
    // The file stays on disk; removing it is left to the caller.
    close(fd);
    return pattern;
}

}  // namespace morvane
