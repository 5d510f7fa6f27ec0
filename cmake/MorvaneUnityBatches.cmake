# SPDX-License-Identifier: MIT
# The presets compile in unity batches of a few files (CMAKE_UNITY_BUILD_BATCH_SIZE), which
# parse the shared headers once. A target whose files each take many seconds on their own (CLI11's
# option templates, long test files) compiles each file alone instead, so that no single
# compilation holds up a build that runs side by side with others.
function(morvane_compile_each_file_alone target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 1)
endfunction()
