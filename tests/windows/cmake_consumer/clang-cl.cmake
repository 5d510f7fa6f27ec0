# SPDX-License-Identifier: MIT
# clang-cl and lld-link as a Visual Studio toolchain, without Microsoft's run time or SDK: the
# client needs neither, and the two kernel32 functions it calls come from an import library
# made for it (MORVANE_KERNEL32_LIB). MORVANE_ARCH is i686 or x86_64; the tools are named by
# MORVANE_CLANG_CL, MORVANE_LLD_LINK, MORVANE_LLVM_LIB, MORVANE_LLVM_RC and MORVANE_LLVM_MT.
set(CMAKE_SYSTEM_NAME Windows)
# The compiler checks' own projects read this file again: they need the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVANE_ARCH MORVANE_CLANG_CL MORVANE_LLD_LINK
     MORVANE_LLVM_LIB MORVANE_LLVM_RC MORVANE_LLVM_MT MORVANE_KERNEL32_LIB)
set(CMAKE_SYSTEM_PROCESSOR ${MORVANE_ARCH})
set(CMAKE_C_COMPILER "${MORVANE_CLANG_CL}")
set(CMAKE_C_COMPILER_TARGET ${MORVANE_ARCH}-pc-windows-msvc)
set(CMAKE_LINKER "${MORVANE_LLD_LINK}")
set(CMAKE_AR "${MORVANE_LLVM_LIB}")
set(CMAKE_RC_COMPILER "${MORVANE_LLVM_RC}")
set(CMAKE_MT "${MORVANE_LLVM_MT}")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No stack checks and no run-time library named in the objects: there is none to link.
set(CMAKE_C_FLAGS_INIT "/GS- /Zl")
set(link_flags "/nodefaultlib /entry:ClientMain /subsystem:console /manifest:no")
if(MORVANE_ARCH STREQUAL "i686")
    string(APPEND link_flags " /safeseh /machine:x86")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
# Quoted: the link line takes it as written, and its path may hold a space.
set(CMAKE_C_STANDARD_LIBRARIES "\"${MORVANE_KERNEL32_LIB}\"" CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
