# SPDX-License-Identifier: MIT
# CLI11, pugixml and nlohmann's JSON for the tools. A native build takes Debian's packages. A Windows cross build
# takes CLI11's headers from libcli11-dev (it is header-only) and builds pugixml from Debian's
# own source package, unpacked by scripts/fetch-pugixml-source.sh: Debian ships no MinGW build.


if(NOT WIN32)
    find_package(CLI11 CONFIG REQUIRED)
    find_package(pugixml CONFIG REQUIRED)
    find_package(nlohmann_json CONFIG REQUIRED)
    return()
endif()

# A header-only library from its Debian package, as the target `alias`: only its own folder is
# copied in, for the host's /usr/include must not reach a MinGW build.
function(morvane_header_only alias folder_variable folder header package)
    set(${folder_variable} "${folder}" CACHE PATH "${alias}'s headers (${package})")
    if(NOT EXISTS "${${folder_variable}}/${header}")
        message(FATAL_ERROR "No ${alias} headers in ${${folder_variable}}: install ${package}")
    endif()
    file(COPY "${${folder_variable}}" DESTINATION "${CMAKE_BINARY_DIR}/third_party/include")
    string(MAKE_C_IDENTIFIER "morvane_${alias}" target)
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/third_party/include")
    add_library(${alias} ALIAS ${target})
endfunction()
morvane_header_only(CLI11::CLI11 MORVANE_CLI11_HEADERS /usr/include/CLI CLI.hpp libcli11-dev)
morvane_header_only(nlohmann_json::nlohmann_json MORVANE_NLOHMANN_HEADERS /usr/include/nlohmann
                    json.hpp nlohmann-json3-dev)

file(GLOB pugixml_sources "${PROJECT_SOURCE_DIR}/build/deps/pugixml-*/src/pugixml.cpp")
set(pugixml_default "")
if(pugixml_sources)
    list(SORT pugixml_sources ORDER DESCENDING)
    list(GET pugixml_sources 0 pugixml_default)
endif()
set(MORVANE_PUGIXML_SOURCE "${pugixml_default}" CACHE FILEPATH
    "pugixml.cpp from Debian's source package (scripts/fetch-pugixml-source.sh)")
# A build configured before the source was fetched finds it once it is there.
if(NOT EXISTS "${MORVANE_PUGIXML_SOURCE}" AND pugixml_default)
    set_property(CACHE MORVANE_PUGIXML_SOURCE PROPERTY VALUE "${pugixml_default}")
endif()
if(NOT EXISTS "${MORVANE_PUGIXML_SOURCE}")
    message(FATAL_ERROR "No pugixml source: run scripts/fetch-pugixml-source.sh "
                        "${PROJECT_SOURCE_DIR}/build/deps (make deps-windows does)")
endif()
get_filename_component(pugixml_dir "${MORVANE_PUGIXML_SOURCE}" DIRECTORY)
file(STRINGS "${pugixml_dir}/pugixml.hpp" pugixml_version_line
     REGEX "^#[ \t]*define[ \t]+PUGIXML_VERSION[ \t]+[0-9]+")
string(REGEX REPLACE ".*PUGIXML_VERSION[ \t]+([0-9]+).*" "\\1" pugixml_version
       "${pugixml_version_line}")
math(EXPR pugixml_major "${pugixml_version} / 1000")
math(EXPR pugixml_minor "(${pugixml_version} % 1000) / 10")
set_property(GLOBAL PROPERTY MORVANE_PUGIXML_VERSION "${pugixml_major}.${pugixml_minor}")
message(STATUS "pugixml ${pugixml_major}.${pugixml_minor} for Windows from ${pugixml_dir}")

add_library(morvane_pugixml STATIC "${MORVANE_PUGIXML_SOURCE}")
target_include_directories(morvane_pugixml SYSTEM PUBLIC "${pugixml_dir}")
add_library(pugixml::pugixml ALIAS morvane_pugixml)
