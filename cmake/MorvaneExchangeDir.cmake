# SPDX-License-Identifier: MIT
# Checks a build-time exchange directory: it must be absolute on the target platform, and it gets
# its trailing separator, so that the file names are never glued onto the directory's own name.
#   morvane_check_exchange_dir(VALUE WINDOWS OUT_VAR)
# Leaves an empty value empty (the platform's own directory); stops configuring on a bad one.
function(morvane_check_exchange_dir value windows out_var)
    if(value STREQUAL "")
        set(${out_var} "" PARENT_SCOPE)
        return()
    endif()
    if(windows)
        # A drive letter with its separator, or a UNC path.
        if(NOT value MATCHES "^[A-Za-z]:[\\/]" AND NOT value MATCHES "^[\\/][\\/][^\\/]")
            message(FATAL_ERROR "MORVANE_EXCHANGE_DIR must be an absolute Windows path such as "
                                "c:\\mva\\tmp\\, not \"${value}\"")
        endif()
        if(NOT value MATCHES "[\\/]$")
            string(APPEND value "\\")
        endif()
    else()
        if(NOT value MATCHES "^/")
            message(FATAL_ERROR "MORVANE_EXCHANGE_DIR must be an absolute path such as "
                                "/srv/mva/tmp/, not \"${value}\"")
        endif()
        if(NOT value MATCHES "/$")
            string(APPEND value "/")
        endif()
    endif()
    if(value MATCHES "[\"\n]")
        message(FATAL_ERROR "MORVANE_EXCHANGE_DIR must not hold quotes or line ends")
    endif()
    set(${out_var} "${value}" PARENT_SCOPE)
endfunction()
