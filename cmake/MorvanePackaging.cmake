# SPDX-License-Identifier: MIT
# Debian packages made with CPack, split as Debian policy has them:
#   libqorslimbusmorvane-if1     the shared library alone (component runtime)
#   libqorslimbusmorvane-if-dev  headers, the .so link, pkg-config and CMake files (dev)
#   morvane-tools                morvanectl, morvane-hostsim, their man pages, the samples (tools)
#   morvane-testdialog           the Qt test dialog, its man page and desktop entry (dialog)
#   python3-morvane              the Python binding (python)
#   cd build/dev && cpack -G DEB
# The Maintainer of the packages, one setting. Unset, it is taken as Debian's own tools take it:
# DEBFULLNAME and DEBEMAIL, else the git identity of the checkout, else the last commit's author.
if(NOT MORVANE_PACKAGE_MAINTAINER)
    set(maintainer "")
    if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
        set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
    else()
        find_package(Git QUIET)
        if(GIT_FOUND)
            execute_process(COMMAND "${GIT_EXECUTABLE}" config user.name WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                            OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            execute_process(COMMAND "${GIT_EXECUTABLE}" config user.email WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                            OUTPUT_VARIABLE email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(name AND email)
                set(maintainer "${name} <${email}>")
            else()
                execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 "--format=%an <%ae>"
                                WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                                OUTPUT_VARIABLE maintainer OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            endif()
        endif()
    endif()
    if(NOT maintainer MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
        message(FATAL_ERROR "The Debian packages need a Maintainer: set MORVANE_PACKAGE_MAINTAINER "
                            "to \"Name <address>\" (or DEBFULLNAME and DEBEMAIL)")
    endif()
    set(MORVANE_PACKAGE_MAINTAINER "${maintainer}" CACHE STRING
        "The Maintainer field of the Debian packages: Name <address>")
endif()

set(CPACK_PACKAGE_NAME "qorslimbusmorvane-if")
set(CPACK_PACKAGE_VENDOR "Morvane remote-control interface")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVANE_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No Homepage until the project has one.

# Each package's summary, then its description: one string, lines of at most 80 characters.
set(about_library
    "QorSLIMbusMorvane_IF is a small C library whose ten functions drive the\n"
    "separately running Morvane host application, an editor of SLIMbus scripts,\n"
    "through four files in a fixed exchange directory.")
string(CONCAT about_library ${about_library})
set(library_package libqorslimbusmorvane-if1)
set(version_depends "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${library_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "remote control of the Morvane host application\n${about_library}\n.\nThis package holds the shared library.")
# Its shlibs file, and the ldconfig trigger instead of maintainer scripts that run ldconfig.
# Its symbols file: the ten functions, each with the version that brought it.
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/runtime/shlibs.in"
               "${CMAKE_BINARY_DIR}/debian/runtime/shlibs" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/runtime/symbols.in"
               "${CMAKE_BINARY_DIR}/debian/runtime/symbols" @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/runtime/triggers;${CMAKE_BINARY_DIR}/debian/runtime/shlibs;${CMAKE_BINARY_DIR}/debian/runtime/symbols")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqorslimbusmorvane-if-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${library_package} ${version_depends}")
# Clients are tested against the stand-in host.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "morvane-tools")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "remote control of the Morvane host application - development files\n${about_library}\n.\nThis package holds the headers, the pkg-config file and the CMake package.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME morvane-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${library_package} ${version_depends}")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "command-line client and stand-in host for the Morvane host application\n${about_library}\n.\nThis package holds morvanectl, which calls the library from a shell and\nwatches or records exchanges, and morvane-hostsim, a stand-in host for\ntesting clients without the real one, with sample script files.")

set(CPACK_DEBIAN_DIALOG_PACKAGE_NAME morvane-testdialog)
set(CPACK_DEBIAN_DIALOG_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DIALOG_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DIALOG_PACKAGE_DEPENDS "${library_package} ${version_depends}")
set(CPACK_DEBIAN_DIALOG_DESCRIPTION
    "test dialog for the Morvane host application's remote control\n${about_library}\n.\nThis package holds TestMorvaneDll, a Qt dialog with one button per\nfunction of the library.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-morvane)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, ${library_package} ${version_depends}")
# morvane.testing and the pytest fixture run the stand-in host.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "morvane-tools (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python binding for the Morvane host application's remote control\n${about_library}\n.\nThis package holds the Python module morvane, on ctypes.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/python/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/python/prerm")

# The tools need the package's own library, which is not installed yet when dependencies are
# worked out.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")

# Every package carries its copyright and changelog in /usr/share/doc/<package>/ (a native
# package's changelog.gz, made from NEWS.md), and the README and the guides go with the library.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/debian/changelog.gz"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/news.py" debian-changelog
            "${PROJECT_SOURCE_DIR}/NEWS.md" "${CPACK_PACKAGE_NAME}" "${MORVANE_PACKAGE_MAINTAINER}"
            "${CMAKE_BINARY_DIR}/debian/changelog.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/NEWS.md" "${PROJECT_SOURCE_DIR}/scripts/news.py" VERBATIM)
add_custom_target(morvane_debian_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog.gz")
foreach(component runtime dev tools dialog python)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright"
                  "${CMAKE_BINARY_DIR}/debian/changelog.gz"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT ${component})
    if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/debian/overrides/${package}")
        install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/overrides/${package}"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" COMPONENT ${component})
    endif()
endforeach()
# The -dev package's README is for its users, with links that resolve where it is installed.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/README.dev.md"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME}"
        RENAME README.md COMPONENT dev)
install(FILES "${PROJECT_SOURCE_DIR}/docs/using.md"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME}" COMPONENT dev)
install(FILES "${PROJECT_SOURCE_DIR}/docs/using.md" "${PROJECT_SOURCE_DIR}/docs/stand-in-host.md"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_TOOLS_PACKAGE_NAME}"
        COMPONENT tools)
include(CPack)
