// SPDX-License-Identifier: MIT
// Script files shipped with the stand-in, with which every default of the test program works.
#pragma once

#include <string>

namespace morvane::hostsim {

struct SampleFile {
    const char* name;
    const char* text;
};

extern const SampleFile kSampleFiles[];
extern const int kSampleFileCount;

// The Windows folder the test program's default paths name.
inline constexpr const char* kSampleFolder = "C:\\mva\\Scripts\\";

}  // namespace morvane::hostsim
