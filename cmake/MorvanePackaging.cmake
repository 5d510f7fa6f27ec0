# Packages made with CPack: a Debian package of the library, its headers, CMake and pkg-config
# files, the tools, the man pages and the samples.
#   cd build/dev && cpack -G DEB
set(CPACK_PACKAGE_NAME "qorslimbusmorvane-if")
set(CPACK_PACKAGE_VENDOR "Morvane remote-control interface")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "remote control of the Morvane host application through its exchange directory")
set(CPACK_PACKAGE_DESCRIPTION
    "QorSLIMbusMorvane_IF is a small C library whose ten functions drive the separately running\n"
    "Morvane host application (an editor of SLIMbus scripts) through four files in a fixed\n"
    "exchange directory. The package also holds morvanectl, a command-line client,\n"
    "morvane-hostsim, a stand-in host for testing clients without the real one, and\n"
    "TestMorvaneDll, a dialog with one button per function.")
set(CPACK_PACKAGE_CONTACT "Morvane remote-control team <morvane@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools need the package's own library, which is not installed yet when dependencies are
# worked out.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
include(CPack)
