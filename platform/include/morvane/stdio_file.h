// SPDX-License-Identifier: MIT
// C streams on files the tools write for the user, opened as safely as this system allows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace morvane {

// An existing file opened to be written in place, never through a link put where it stood.
// nullptr with errno set.
std::FILE* OpenToWriteInPlace(const std::string& path);

// Cuts an open file to its first `size` bytes.
bool CutFile(std::FILE* file, std::size_t size);

}  // namespace morvane
