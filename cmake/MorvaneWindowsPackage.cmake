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
if(NOT MORVANE_PUGIXML_VERSION)
    set(MORVANE_PUGIXML_VERSION "(not built)")
endif()
# A short guide with Windows line ends, naming what this archive holds: the tools and the
# samples come with the 32-bit build alone.
if(MORVANE_WINDOWS_BITS EQUAL 32)
    set(MORVANE_DEF_NAME QorSLIMbusMorvane_IF-i686.def)
    set(MORVANE_README_EXPORTS "stdcall; exports _QorSLIMbusMVOpen@0 ...")
else()
    set(MORVANE_DEF_NAME QorSLIMbusMorvane_IF-x86_64.def)
    set(MORVANE_README_EXPORTS "exports QorSLIMbusMVOpen ...")
endif()
string(CONCAT MORVANE_README_HERE
    "bin\\QorSLIMbusMorvane_IF.dll      the library (${MORVANE_README_EXPORTS})\n"
    "bin\\TestMorvaneDll.exe            the test dialog: one button per function\n")
if(MORVANE_BUILD_TOOLS)
    string(APPEND MORVANE_README_HERE
        "bin\\morvane-hostsim.exe          a stand-in for the Morvane host, to test clients "
        "without it\n"
        "bin\\morvanectl.exe               the ten functions from the command line\n")
endif()
string(APPEND MORVANE_README_HERE
    "lib\\QorSLIMbusMorvane_IF.lib      import library for Visual Studio (link.exe, /SAFESEH)\n"
    "lib\\libQorSLIMbusMorvane_IF.dll.a import library for MinGW\n"
    "lib\\${MORVANE_DEF_NAME} the exports\n"
    "lib\\cmake\\                      the CMake package\n"
    "include\\QorSLIMbusMorvane_IF.h          the functions and every result code\n"
    "include\\QorSLIMbusMorvane_IF_results.h  names and one-line texts of the result codes\n"
    "python\\                           the Python package and its wheel\n"
    "docs\\                             the guides: using.md, windows.md, stand-in-host.md\n")
if(MORVANE_BUILD_TOOLS)
    string(APPEND MORVANE_README_HERE
        "samples\\                          the script files the test dialog's default paths name\n"
        "                                  (copy them to C:\\mva\\Scripts\\)\n")
    file(READ "${CMAKE_CURRENT_LIST_DIR}/README-Windows-tools.txt.in" MORVANE_README_TOOLS)
else()
    set(MORVANE_README_TOOLS
        "The tools\n---------\nmorvanectl.exe and morvane-hostsim.exe are in the 32-bit archive, "
        "QorSLIMbusMorvane_IF-${PROJECT_VERSION}-win32.zip;\nthey serve 64-bit clients just as "
        "well, since the exchange goes through files.\n")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/README-Windows.txt.in"
               "${CMAKE_BINARY_DIR}/README-Windows.txt" @ONLY NEWLINE_STYLE CRLF)
install(FILES "${CMAKE_BINARY_DIR}/README-Windows.txt" DESTINATION . COMPONENT dev)
# The guides for users, as in the Debian packages.
install(FILES "${PROJECT_SOURCE_DIR}/docs/windows.md" "${PROJECT_SOURCE_DIR}/docs/using.md"
              "${PROJECT_SOURCE_DIR}/docs/stand-in-host.md"
        DESTINATION docs COMPONENT dev)
# The Python package, and a wheel that bundles this archive's DLL: pip install is all a user does.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(wheel_platform ${MORVANE_WHEEL_PLATFORM})
set(wheel "${CMAKE_BINARY_DIR}/wheel/morvane-${PROJECT_VERSION}-py3-none-${wheel_platform}.whl")
file(GLOB python_sources "${PROJECT_SOURCE_DIR}/python/morvane/*.py")
add_custom_command(OUTPUT "${wheel}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/wheel"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/make-wheel.py" ${wheel_platform}
            ${PROJECT_VERSION} "${PROJECT_SOURCE_DIR}/python/morvane"
            "$<TARGET_FILE:QorSLIMbusMorvane_IF>" "${CMAKE_BINARY_DIR}/wheel"
    DEPENDS QorSLIMbusMorvane_IF ${python_sources} "${PROJECT_SOURCE_DIR}/scripts/make-wheel.py"
    COMMENT "The morvane wheel for ${wheel_platform}")
add_custom_target(morvane_wheel ALL DEPENDS "${wheel}")
install(FILES "${wheel}" DESTINATION python COMPONENT python)
install(FILES ${python_sources} DESTINATION python/morvane COMPONENT python)
file(GLOB samples "${PROJECT_SOURCE_DIR}/hostsim/samples/*")
install(FILES ${samples} DESTINATION samples COMPONENT tools)
include(CPack)
