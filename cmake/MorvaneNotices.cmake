# SPDX-License-Identifier: MIT
# The notices of the third-party code a Windows archive's binaries contain, taken from the
# copyright files of the Debian packages that code was built from, so that they always match
# what was linked: mingw-w64's runtime and winpthreads in every binary, CLI11 in the tools,
# nlohmann's JSON in morvanectl.exe, pugixml in morvane-hostsim.exe. Written with CR LF line ends.
# `holder` names what the notices ship in ("archive", "wheel"); only an archive with the tools
# holds CLI11, JSON for Modern C++ and pugixml.
function(morvane_third_party_notices output with_tools holder)
    set(parts "mingw-w64-common|mingw-w64's runtime and winpthreads, in every program and DLL here")
    if(with_tools)
        list(APPEND parts "libcli11-dev|CLI11, in bin\\morvanectl.exe and bin\\morvane-hostsim.exe"
                          "nlohmann-json3-dev|JSON for Modern C++, in bin\\morvanectl.exe"
                          "libpugixml-dev|pugixml, in bin\\morvane-hostsim.exe")
    endif()
    # One string: set() with several would join them as a list, with ";" between.
    set(title "Third-party code in this ${holder}, and its notices")
    string(LENGTH "${title}" width)
    string(REPEAT "=" ${width} rule)
    string(CONCAT text "${title}\n${rule}\n\n"
                       "The project itself is under the MIT licence: LICENSE.txt.\n")
    foreach(part IN LISTS parts)
        string(REPLACE "|" ";" fields "${part}")
        list(GET fields 0 package)
        list(GET fields 1 what)
        set(copyright "/usr/share/doc/${package}/copyright")
        if(NOT EXISTS "${copyright}")
            message(FATAL_ERROR "The notices of ${what} come from ${copyright}: "
                                "apt-get install ${package}")
        endif()
        file(READ "${copyright}" notice)
        string(APPEND text "\n\n${what}\n(from Debian's ${package})\n"
                           "------------------------------------------------------------\n"
                           "${notice}")
    endforeach()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${output}" "${text}")
endfunction()
