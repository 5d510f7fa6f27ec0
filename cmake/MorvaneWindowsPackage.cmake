# SPDX-License-Identifier: MIT
# The Windows release archive, made with CPack from a MinGW build:
#   cd build/mingw-i686 && cpack -G ZIP      -> QorSLIMbusMorvane_IF-<version>-win32.zip
set(flavour win32)
set(MORVANE_WINDOWS_BITS 32)
set(MORVANE_WHEEL_PLATFORM win32)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(flavour win64)
    set(MORVANE_WINDOWS_BITS 64)
    set(MORVANE_WHEEL_PLATFORM win_amd64)
endif()
set(CPACK_PACKAGE_NAME "QorSLIMbusMorvane_IF")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "QorSLIMbusMorvane_IF-${PROJECT_VERSION}-${flavour}")
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES OFF)  # Release binaries are stripped when linked


get_property(MORVANE_PUGIXML_VERSION GLOBAL PROPERTY MORVANE_PUGIXML_VERSION)
# pugixml goes only into the stand-in host, which only the archive with the tools holds.
if(MORVANE_PUGIXML_VERSION)
    set(MORVANE_BUILT_WITH
        "Built with MinGW-w64, and pugixml ${MORVANE_PUGIXML_VERSION} (from Debian's source package).")
else()
    set(MORVANE_BUILT_WITH "Built with MinGW-w64.")
endif()
# A short guide with Windows line ends, naming what this archive holds: the tools and the
# samples come with the 32-bit build alone.
if(MORVANE_WINDOWS_BITS EQUAL 32)
    set(def_name QorSLIMbusMorvane_IF-i686.def)
    set(exports "stdcall; exports _QorSLIMbusMVOpen@0 ...")
    set(msvc_linking "link.exe, /SAFESEH")
    set(MORVANE_MINGW_TRIPLET i686-w64-mingw32)
else()
    set(def_name QorSLIMbusMorvane_IF-x86_64.def)
    set(exports "exports QorSLIMbusMVOpen ...")
    set(msvc_linking "link.exe")
    set(MORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
endif()
set(MORVANE_README_HERE "")
function(morvane_readme_entry path what)
    string(LENGTH "${path}" length)
    set(padding "")
    if(length LESS 38)
        math(EXPR count "38 - ${length}")
        string(REPEAT " " ${count} padding)
    else()
        set(padding " ")
    endif()
    set(MORVANE_README_HERE "${MORVANE_README_HERE}${path}${padding}${what}\n" PARENT_SCOPE)
endfunction()
morvane_readme_entry("bin\\QorSLIMbusMorvane_IF.dll" "the library (${exports})")
morvane_readme_entry("bin\\TestMorvaneDll.exe" "the test dialog: one button per function")
morvane_readme_entry("traced\\QorSLIMbusMorvane_IF.dll" "the library with its trace: see below")
if(MORVANE_BUILD_TOOLS)
    morvane_readme_entry("bin\\morvane-hostsim.exe" "a stand-in for the Morvane host")
    morvane_readme_entry("bin\\morvanectl.exe" "the ten functions from the command line")
endif()
morvane_readme_entry("lib\\QorSLIMbusMorvane_IF.lib" "import library for Visual Studio (${msvc_linking})")
morvane_readme_entry("lib\\libQorSLIMbusMorvane_IF.dll.a" "import library for MinGW")
morvane_readme_entry("lib\\${def_name}" "the exports")
morvane_readme_entry("lib\\cmake\\QorSLIMbusMorvane_IF\\" "the CMake package")
morvane_readme_entry("include\\QorSLIMbusMorvane_IF.h" "the functions and every result code")
morvane_readme_entry("include\\QorSLIMbusMorvane_IF_results.h" "the result codes' names and texts")
morvane_readme_entry("python\\" "the Python package and its wheel")
if(MORVANE_WINDOWS_BITS EQUAL 32)
    morvane_readme_entry("dotnet\\" "the .NET assembly Morvane.dll, with Morvane.xml for IntelliSense")
endif()
morvane_readme_entry("docs\\" "the guides: using.md, windows.md, stand-in-host.md")
morvane_readme_entry("NEWS.txt" "the release notes")
morvane_readme_entry("LICENSE.txt" "the MIT licence of this project")
morvane_readme_entry("THIRD-PARTY-NOTICES.txt" "the notices of the third-party code the programs hold")
if(MORVANE_BUILD_TOOLS)
    morvane_readme_entry("samples\\" "the test dialog's default scripts: copy to C:\\mva\\Scripts\\")
    file(READ "${CMAKE_CURRENT_LIST_DIR}/README-Windows-tools.txt.in" MORVANE_README_TOOLS)
else()
    string(CONCAT MORVANE_README_TOOLS
        "The tools\n---------\n"
        "morvanectl.exe and morvane-hostsim.exe are in the 32-bit archive,\n"
        "QorSLIMbusMorvane_IF-${PROJECT_VERSION}-win32.zip; they serve 64-bit clients just as well,\n"
        "since the exchange goes through files.\n")
endif()
# configure_file gives the template's own lines CR LF ends, not those of the values put in.
foreach(part MORVANE_README_HERE MORVANE_README_TOOLS)
    string(REPLACE "\n" "\r\n" ${part} "${${part}}")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/README-Windows.txt.in"
               "${CMAKE_BINARY_DIR}/README-Windows.txt" @ONLY NEWLINE_STYLE CRLF)
install(FILES "${CMAKE_BINARY_DIR}/README-Windows.txt" DESTINATION . COMPONENT dev)
# The licence, and the notices of the third-party code the binaries contain.
include(MorvaneNotices)
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE "${CMAKE_BINARY_DIR}/LICENSE.txt" "${licence}")
morvane_third_party_notices("${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" "${MORVANE_BUILD_TOOLS}"
                            archive)
# The wheel holds the DLL alone.
morvane_third_party_notices("${CMAKE_BINARY_DIR}/wheel-notices/THIRD-PARTY-NOTICES.txt" OFF wheel)
install(FILES "${CMAKE_BINARY_DIR}/LICENSE.txt" "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt"
        DESTINATION . COMPONENT dev)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
# One time for every artifact made here: SOURCE_DATE_EPOCH when set, else the date of NEWS.md's
# newest entry, which the Debian changelog carries too.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/NEWS.md")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(MORVANE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    execute_process(COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/news.py" epoch
                            "${PROJECT_SOURCE_DIR}/NEWS.md"
                    OUTPUT_VARIABLE MORVANE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "NEWS.md gives no release date")
    endif()
endif()
set(morvane_dated "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${MORVANE_SOURCE_DATE_EPOCH}")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/MorvaneNormalizeZip.cmake")
set(CPACK_MORVANE_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_MORVANE_NORMALIZER "${PROJECT_SOURCE_DIR}/scripts/normalize-archive.py")
set(CPACK_MORVANE_SOURCE_DATE_EPOCH "${MORVANE_SOURCE_DATE_EPOCH}")
# The release notes, from NEWS.md.
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/NEWS.txt"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/news.py" text
            "${PROJECT_SOURCE_DIR}/NEWS.md" "${CMAKE_BINARY_DIR}/NEWS.txt"
    DEPENDS "${PROJECT_SOURCE_DIR}/NEWS.md" "${PROJECT_SOURCE_DIR}/scripts/news.py")
add_custom_target(morvane_release_notes ALL DEPENDS "${CMAKE_BINARY_DIR}/NEWS.txt")
install(FILES "${CMAKE_BINARY_DIR}/NEWS.txt" DESTINATION . COMPONENT dev)
# The guides for users, as in the Debian packages.
install(FILES "${PROJECT_SOURCE_DIR}/docs/windows.md" "${PROJECT_SOURCE_DIR}/docs/using.md"
              "${PROJECT_SOURCE_DIR}/docs/stand-in-host.md" "${PROJECT_SOURCE_DIR}/docs/dotnet.md"
        DESTINATION docs COMPONENT dev)
# The Python package, and a wheel that bundles this archive's DLL (and its traced build, for
# Morvane(trace=...)): pip install is all a user does.
set(wheel_platform ${MORVANE_WHEEL_PLATFORM})
set(wheel "${CMAKE_BINARY_DIR}/wheel/morvane-${PROJECT_VERSION}-py3-none-${wheel_platform}.whl")
add_custom_command(OUTPUT "${wheel}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/wheel"
    COMMAND ${morvane_dated} "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/make-wheel.py" ${wheel_platform}
            ${PROJECT_VERSION} "$<TARGET_FILE:QorSLIMbusMorvane_IF>" "${CMAKE_BINARY_DIR}/wheel"
            "${PROJECT_SOURCE_DIR}/LICENSE" "${CMAKE_BINARY_DIR}/wheel-notices/THIRD-PARTY-NOTICES.txt"
            --traced "$<TARGET_FILE:QorSLIMbusMorvane_IF_traced>" ${MORVANE_PYTHON_PACKAGE_FILES}
    DEPENDS QorSLIMbusMorvane_IF QorSLIMbusMorvane_IF_traced morvane_python_package ${MORVANE_PYTHON_PACKAGE_FILES} "${PROJECT_SOURCE_DIR}/scripts/make-wheel.py"
            "${PROJECT_SOURCE_DIR}/scripts/python_metadata.py" "${PROJECT_SOURCE_DIR}/python/pyproject.toml"
            "${PROJECT_SOURCE_DIR}/python/README.md"
            "${PROJECT_SOURCE_DIR}/LICENSE" "${CMAKE_BINARY_DIR}/wheel-notices/THIRD-PARTY-NOTICES.txt"
    COMMENT "The morvane wheel for ${wheel_platform}")
add_custom_target(morvane_wheel ALL DEPENDS "${wheel}")
install(FILES "${wheel}" DESTINATION python COMPONENT python)
install(FILES ${MORVANE_PYTHON_PACKAGE_FILES} DESTINATION python/morvane COMPONENT python)
# The .NET binding: the assembly in the 32-bit archive, for users without NuGet; the NuGet
# package, which holds both DLLs, from the 64-bit build, which has the 32-bit one beside it.
if(MORVANE_WINDOWS_BITS EQUAL 32)
    install(FILES "${MORVANE_DOTNET_ASSEMBLY}" "${MORVANE_DOTNET_DOC}" DESTINATION dotnet
            COMPONENT dev)
elseif(MORVANE_I686_BIN_DIR)
    set(nupkg "${CMAKE_BINARY_DIR}/Morvane.${PROJECT_VERSION}.nupkg")
    set(nupkg_parts "${PROJECT_SOURCE_DIR}/NEWS.md" "${MORVANE_DOTNET_ASSEMBLY}" "${MORVANE_DOTNET_DOC}"
        "${MORVANE_I686_BIN_DIR}/QorSLIMbusMorvane_IF.dll" "$<TARGET_FILE:QorSLIMbusMorvane_IF>"
        "${PROJECT_SOURCE_DIR}/dotnet/package/Morvane.targets" "${PROJECT_SOURCE_DIR}/LICENSE"
        "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" "${PROJECT_SOURCE_DIR}/docs/dotnet.md")
    # The project's page, for the package index; left out while the project has none.
    set(MORVANE_PROJECT_URL "" CACHE STRING "The project's https:// page, named by the NuGet package")
    add_custom_command(OUTPUT "${nupkg}"
        COMMAND ${morvane_dated} "MORVANE_PROJECT_URL=${MORVANE_PROJECT_URL}" "${Python3_EXECUTABLE}"
                "${PROJECT_SOURCE_DIR}/dotnet/package/make-nupkg.py"
                ${PROJECT_VERSION} ${nupkg_parts} "${CMAKE_BINARY_DIR}"
        DEPENDS ${nupkg_parts} QorSLIMbusMorvane_IF morvane_dotnet
                "${PROJECT_SOURCE_DIR}/dotnet/package/make-nupkg.py"
        COMMENT "The NuGet package Morvane.${PROJECT_VERSION}.nupkg")
    add_custom_target(morvane_nupkg ALL DEPENDS "${nupkg}")
endif()
# The samples are for the stand-in host, which only the archive with the tools holds.
if(MORVANE_BUILD_TOOLS)
    file(GLOB samples "${PROJECT_SOURCE_DIR}/hostsim/samples/*")
    install(FILES ${samples} DESTINATION samples COMPONENT tools)
endif()
include(CPack)
# No package_source target: it would pack the build tree. The source tarball is made from git
# by scripts/make-release.sh.
file(REMOVE "${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake")
