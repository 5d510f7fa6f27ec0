// SPDX-License-Identifier: MIT
// This process on its system: its number, its own environment (the one the library it loaded
// reads), and a file of its own in the system's temporary folder.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// The calling process and thread, as the system numbers them.
std::int64_t ThisProcessId() noexcept;
std::uint64_t ThisThreadId() noexcept;

// The variable `name` of this process's environment, or "" when it is unset.
std::string EnvironmentValue(const char* name);

// Sets the variable `name` to `value`, or unsets it when `value` is empty.
void SetEnvironmentValue(const char* name, const std::string& value);

// A new empty file only its owner may read, in the system's temporary folder (TMPDIR where it
// is an absolute path), named after `stem` (on Windows after its first three letters); or ""
// with `why`.
std::string NewPrivateFile(const char* stem, std::string& why);

}  // namespace morvane
