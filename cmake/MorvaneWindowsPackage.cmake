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
# A short guide with Windows line ends, and the sample scripts the dialog's defaults name.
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
