# SPDX-License-Identifier: MIT
# GoogleTest's headers precompiled once for all test programs of a build, rather than parsed
# again in every unity batch. The presets turn it on (MORVANE_PRECOMPILED_HEADERS): a build
# without them compiles each file with only its own includes, and so shows a missing one.
option(MORVANE_PRECOMPILED_HEADERS "Precompile GoogleTest's headers for the test programs" OFF)

# The header, made in morvane_test_support: what nearly every test file includes.
function(morvane_test_precompiled_headers_make target)
    if(MORVANE_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE
            <gtest/gtest.h> <chrono> <filesystem> <fstream> <optional> <sstream> <string> <thread>
            <vector>)
    endif()
endfunction()

# A test program takes the header made there; it compiles with the same flags.
function(morvane_test_precompiled_headers target)
    if(MORVANE_PRECOMPILED_HEADERS AND NOT target STREQUAL "morvane_test_support")
        target_precompile_headers(${target} REUSE_FROM morvane_test_support)
    endif()
endfunction()
