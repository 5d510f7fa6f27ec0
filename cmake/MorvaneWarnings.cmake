# SPDX-License-Identifier: MIT
# Warnings are errors on the project's own code; third-party code keeps its own rules.
function(morvane_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Werror>)
endfunction()
