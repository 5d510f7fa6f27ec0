# SPDX-License-Identifier: MIT
# The DLL's exports come from a .def file: on 32-bit Windows it aliases each decorated stdcall
# name (_Name@bytes) to its function, so the export table holds exactly the ten decorated names.
# The linker's own import library for such a .def would name the wrong symbols; it is replaced by
# one from dlltool through which a client's imports bind to the decorated exports. Beside it, an
# import library in the format Microsoft's tools write (QorSLIMbusMorvane_IF.lib), made with
# llvm-dlltool, for Visual Studio users.
# LLVM's tools under their plain names, their versioned ones, or in a versioned LLVM folder.
# The Windows stage promises what they make: a missing tool is a configure error naming its
# package, never a part of the stage dropped in silence.
file(GLOB MORVANE_LLVM_BIN_DIRS /usr/lib/llvm-*/bin)
function(morvane_find_llvm_tool variable tool package)
    set(names ${tool})
    foreach(version RANGE 21 13 -1)
        list(APPEND names ${tool}-${version})
    endforeach()
    find_program(${variable} NAMES ${names} PATHS ${MORVANE_LLVM_BIN_DIRS})
    if(NOT ${variable})
        message(FATAL_ERROR "The Windows build needs ${tool}: apt-get install ${package}")
    endif()
endfunction()
morvane_find_llvm_tool(MORVANE_LLVM_DLLTOOL llvm-dlltool llvm)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(morvane_windows_exports target)
    set(dir "${PROJECT_SOURCE_DIR}/interface/windows")
    set(msvc_lib "$<TARGET_FILE_DIR:${target}>/QorSLIMbusMorvane_IF.lib")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_sources(${target} PRIVATE "${dir}/QorSLIMbusMorvane_IF-i686.def")
        # Made beside the DLL under its own name alone: dlltool names the archive's members
        # after the path it is given, which must not be the build machine's.
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_DLLTOOL}" -d "${dir}/QorSLIMbusMorvane_IF-i686-import.def"
                    -D QorSLIMbusMorvane_IF.dll -l "$<TARGET_LINKER_FILE_NAME:${target}>"
            WORKING_DIRECTORY "$<TARGET_LINKER_FILE_DIR:${target}>"
            COMMENT "Import library of ${target} for the decorated exports")
        # Each import must use its decorated name whole, leading underscore and all.
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${MORVANE_LLVM_DLLTOOL}" -m i386 -d "${dir}/QorSLIMbusMorvane_IF-i686-msvc.def"
                    -l "${msvc_lib}"
            COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/msvc_import_names.py"
                    "${msvc_lib}"
            COMMENT "MSVC import library of ${target}")
    else()
        target_sources(${target} PRIVATE "${dir}/QorSLIMbusMorvane_IF-x86_64.def")
        # The linker's import library names its members after the build machine's path: it is
        # made again beside the DLL, under its own name alone.
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_DLLTOOL}" -d "${dir}/QorSLIMbusMorvane_IF-x86_64.def"
                    -D QorSLIMbusMorvane_IF.dll -l "$<TARGET_LINKER_FILE_NAME:${target}>"
            WORKING_DIRECTORY "$<TARGET_LINKER_FILE_DIR:${target}>"
            COMMENT "Import library of ${target}")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${MORVANE_LLVM_DLLTOOL}" -m i386:x86-64
                    -d "${dir}/QorSLIMbusMorvane_IF-x86_64.def" -l "${msvc_lib}"
            COMMENT "MSVC import library of ${target}")
    endif()
endfunction()
