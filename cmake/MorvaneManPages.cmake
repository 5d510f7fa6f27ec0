# SPDX-License-Identifier: MIT
# Man pages, installed compressed as Debian has them: the tools' made at build time from their
# own --help with help2man, so that they never drift from the program; the dialog's written by
# hand.
find_program(MORVANE_HELP2MAN help2man)
find_program(MORVANE_GZIP gzip)

# Compresses `page` (without a time stamp, so that the result is the same at every build) and
# installs it into `component`.
function(morvane_install_compressed_man_page page target_name component)
    get_filename_component(name "${page}" NAME)
    set(compressed "${CMAKE_BINARY_DIR}/man/${name}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND "${MORVANE_GZIP}" -9 -n -c "${page}" > "${compressed}"
        DEPENDS "${page}"
        COMMENT "Compressing ${name}")
    add_custom_target(${target_name} ALL DEPENDS "${compressed}")
    install(FILES "${compressed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
            COMPONENT ${component})
endfunction()

# An optional INCLUDE file adds sections of help2man's own format to the page.
function(morvane_add_man_page target description component)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "INCLUDE" "")
    set(include)
    if(arg_INCLUDE)
        set(include --include "${arg_INCLUDE}")
    endif()
    if(NOT MORVANE_HELP2MAN OR NOT MORVANE_GZIP OR CMAKE_CROSSCOMPILING OR NOT MORVANE_BUILD_TOOLS)
        return()
    endif()
    set(page "${CMAKE_BINARY_DIR}/man/${target}.1")
    add_custom_command(OUTPUT "${page}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        # The version given, not the program's --version, which names the build machine's own
        # exchange directory. help2man runs the program through a shell, unquoted: it is named
        # from its own folder, so that a checkout whose path holds a blank builds too.
        COMMAND "${CMAKE_COMMAND}" -E chdir "$<TARGET_FILE_DIR:${target}>"
                "${MORVANE_HELP2MAN}" --no-info --no-discard-stderr --name "${description}"
                --version-string "${PROJECT_VERSION}" ${include}
                --output "${page}" "./$<TARGET_FILE_NAME:${target}>"
        DEPENDS ${target} ${arg_INCLUDE}
        COMMENT "Man page of ${target}"
        VERBATIM)
    morvane_install_compressed_man_page("${page}" ${target}_man ${component})
endfunction()

function(morvane_install_man_page page component)
    if(NOT MORVANE_GZIP OR WIN32)
        return()
    endif()
    get_filename_component(name "${page}" NAME_WE)
    morvane_install_compressed_man_page("${page}" ${name}_man ${component})
endfunction()
