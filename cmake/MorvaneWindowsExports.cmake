# The DLL's exports come from a .def file: on 32-bit Windows it aliases each decorated stdcall
# name (_Name@bytes) to its function, so the export table holds exactly the ten decorated names.
# The linker's own import library for such a .def would name the wrong symbols; it is replaced by
# one from dlltool through which a client's imports bind to the decorated exports. Beside it, an
# import library in the format Microsoft's tools write (QorSLIMbusMorvane_IF.lib), made with
# llvm-dlltool, for Visual Studio users.
find_program(MORVANE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
find_package(Python3 COMPONENTS Interpreter)

function(morvane_windows_exports target)
    set(dir "${PROJECT_SOURCE_DIR}/interface/windows")
    set(msvc_lib "$<TARGET_FILE_DIR:${target}>/QorSLIMbusMorvane_IF.lib")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_sources(${target} PRIVATE "${dir}/QorSLIMbusMorvane_IF-i686.def")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_DLLTOOL}" -d "${dir}/QorSLIMbusMorvane_IF-i686-import.def"
                    -D QorSLIMbusMorvane_IF.dll -l "$<TARGET_LINKER_FILE:${target}>"
            COMMENT "Import library of ${target} for the decorated exports")
        if(MORVANE_LLVM_DLLTOOL AND Python3_Interpreter_FOUND)
            # Each import must use its decorated name whole, leading underscore and all.
            add_custom_command(TARGET ${target} POST_BUILD
                COMMAND "${MORVANE_LLVM_DLLTOOL}" -m i386 -d "${dir}/QorSLIMbusMorvane_IF-i686-msvc.def"
                        -l "${msvc_lib}"
                COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/msvc_import_names.py"
                        "${msvc_lib}"
                COMMENT "MSVC import library of ${target}")
        endif()
    else()
        target_sources(${target} PRIVATE "${dir}/QorSLIMbusMorvane_IF-x86_64.def")
        if(MORVANE_LLVM_DLLTOOL)
            add_custom_command(TARGET ${target} POST_BUILD
                COMMAND "${MORVANE_LLVM_DLLTOOL}" -m i386:x86-64
                        -d "${dir}/QorSLIMbusMorvane_IF-x86_64.def" -l "${msvc_lib}"
                COMMENT "MSVC import library of ${target}")
        endif()
    endif()
endfunction()
