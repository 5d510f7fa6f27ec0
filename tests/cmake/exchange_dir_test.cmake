# SPDX-License-Identifier: MIT
# The build-time exchange directory: absolute values get their separator, others stop configure.
# <BS> stands for a backslash, which a CMake list would take as an escape.
cmake_minimum_required(VERSION 3.25)
set(cases
    "OFF|/srv/mva/tmp|ok|/srv/mva/tmp/"
    "OFF|/srv/mva/tmp/|ok|/srv/mva/tmp/"
    "OFF||ok|"
    "OFF|srv/mva/tmp|error|must be an absolute path"
    "OFF|c:<BS>mva<BS>tmp|error|must be an absolute path"
    "ON|c:<BS>mva<BS>tmp|ok|c:<BS>mva<BS>tmp<BS>"
    "ON|d:/mva/tmp/|ok|d:/mva/tmp/"
    "ON|<BS><BS>server<BS>share<BS>tmp|ok|<BS><BS>server<BS>share<BS>tmp<BS>"
    "ON|mva<BS>tmp|error|must be an absolute Windows path"
    "ON|c:mva|error|must be an absolute Windows path")
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 windows)
    list(GET fields 1 value)
    list(GET fields 2 outcome)
    list(GET fields 3 expected)
    string(REPLACE "<BS>" "\\" value "${value}")
    string(REPLACE "<BS>" "\\" expected "${expected}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DVALUE=${value}" "-DWINDOWS=${windows}"
                -P "${CMAKE_CURRENT_LIST_DIR}/check_exchange_dir.cmake"
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(text "${out}${err}")
    if(outcome STREQUAL "ok")
        string(FIND "${text}" "checked=[${expected}]" found)
        if(status EQUAL 0 AND NOT found EQUAL -1)
            set(good ON)
        else()
            set(good OFF)
        endif()
    else()
        string(FIND "${text}" "${expected}" found)
        if(NOT status EQUAL 0 AND NOT found EQUAL -1)
            set(good ON)
        else()
            set(good OFF)
        endif()
    endif()
    if(good)
        message(STATUS "ok: windows=${windows} [${value}]")
    else()
        message(STATUS "FAILED: windows=${windows} [${value}] expected ${outcome} ${expected}: ${text}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
