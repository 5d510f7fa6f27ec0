# Warnings are errors on the project's own code; third-party code keeps its own rules.
function(morvane_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wformat=2
                                                 -Werror)
    endif()
endfunction()
