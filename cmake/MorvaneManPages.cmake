# Man pages made at build time from a program's own --help and --version, with help2man, so
# they never drift from the program.
find_program(MORVANE_HELP2MAN help2man)

function(morvane_add_man_page target description)
    if(NOT MORVANE_HELP2MAN OR CMAKE_CROSSCOMPILING OR NOT MORVANE_BUILD_TOOLS)
        return()
    endif()
    set(page "${CMAKE_BINARY_DIR}/man/${target}.1")
    add_custom_command(OUTPUT "${page}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        # The version given, not the program's --version, which names the build machine's own
        # exchange directory.
        COMMAND "${MORVANE_HELP2MAN}" --no-info --no-discard-stderr --name "${description}"
                --version-string "${PROJECT_VERSION}"
                --output "${page}" "$<TARGET_FILE:${target}>"
        DEPENDS ${target}
        COMMENT "Man page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS "${page}")
    install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()
