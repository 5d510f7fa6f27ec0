# The DLL's exports come from a .def file: on 32-bit Windows it aliases each decorated stdcall
# name (_Name@bytes) to its function, so the export table holds exactly the ten decorated names.
# The linker's own import library for such a .def would name the wrong symbols; it is replaced by
# one from dlltool through which a client's imports bind to the decorated exports.
function(morvane_windows_exports target)
    set(dir "${PROJECT_SOURCE_DIR}/interface/windows")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_sources(${target} PRIVATE "${dir}/QorSLIMbusMorvane_IF-i686.def")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_DLLTOOL}" -d "${dir}/QorSLIMbusMorvane_IF-i686-import.def"
                    -D QorSLIMbusMorvane_IF.dll -l "$<TARGET_LINKER_FILE:${target}>"
            COMMENT "Import library of ${target} for the decorated exports")
    else()
        target_sources(${target} PRIVATE "${dir}/QorSLIMbusMorvane_IF-x86_64.def")
    endif()
endfunction()
