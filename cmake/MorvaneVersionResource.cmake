# SPDX-License-Identifier: MIT
# morvane_version_resource(TARGET DESCRIPTION): on Windows, a version record for a program,
# with the project's version and product name. The library carries none: its version is told
# by QorSLIMbusMVGetDLLVersion alone.
function(morvane_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(MORVANE_TOOL_NAME "${name}")
    set(MORVANE_TOOL_FILE "${name}.exe")
    set(MORVANE_TOOL_DESCRIPTION "${description}")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/tool_version.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()
