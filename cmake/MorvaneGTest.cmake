# SPDX-License-Identifier: MIT
# GoogleTest from Debian: the packaged library natively, its packaged sources when cross-building.
if(CMAKE_CROSSCOMPILING)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    # Its sources each on their own, rather than gtest-all.cc, which includes them all: the one
    # compilation that took longest in a Windows build.
    file(GLOB gtest_sources /usr/src/googletest/googletest/src/gtest*.cc)
    list(FILTER gtest_sources EXCLUDE REGEX "gtest-all\\.cc$|gtest_main\\.cc$")
    set_property(TARGET gtest PROPERTY SOURCES ${gtest_sources})
    morvane_compile_each_file_alone(gtest)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
include(MorvanePrecompiledHeaders)

# Registers a GoogleTest executable with CTest: each case on its own natively, the whole
# executable as one test under an emulator (every start of Wine costs time).
# Natively each test process has an exchange directory of its own (tests/support's
# OwnExchangeDir), so the cases run side by side.
# ALONE: its cases load the whole machine (stress-ng), so each runs with no other test beside it.
function(morvane_add_gtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ALONE" "" "")
    morvane_test_precompiled_headers(${target})
    set(properties)
    if(arg_ALONE)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${target} COMMAND ${target})
        if(properties)
            set_tests_properties(${target} PROPERTIES ${properties})
        endif()
    else()
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
    endif()
endfunction()

# On Windows a program finds its DLLs beside itself: tests of the library build on the test
# exchange directory are put next to that DLL.
function(morvane_beside_test_library target)
    if(WIN32)
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:QorSLIMbusMorvane_IF_testdir>")
    endif()
endfunction()

# A test program that drives the stand-in host on the test exchange directory: it learns the
# directory as TEST_EXCHANGE_DIR and the host program as HOSTSIM, and is built after the host.
function(morvane_uses_stand_in_host target)
    target_compile_definitions(${target} PRIVATE
                               TEST_EXCHANGE_DIR="${MORVANE_TEST_EXCHANGE_DIR}"
                               HOSTSIM="$<TARGET_FILE:morvane-hostsim>")
    add_dependencies(${target} morvane-hostsim)
endfunction()
