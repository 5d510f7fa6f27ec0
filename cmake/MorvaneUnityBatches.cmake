# SPDX-License-Identifier: MIT
# A unity build (the presets', the release's second compilations) puts a few files in a batch,
# which parse the shared headers once: the same batches in every build of the same sources, so
# that two builds give the same bytes. A target whose files each take many seconds on their own (CLI11's
# option templates, long test files) compiles each file alone instead, so that no single
# compilation holds up a build that runs side by side with others.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 4 CACHE STRING "Files in one unity batch at most")

function(morvane_compile_each_file_alone target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 1)
endfunction()
