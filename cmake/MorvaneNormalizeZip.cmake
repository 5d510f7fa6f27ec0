# SPDX-License-Identifier: MIT
# Run by CPack once the archives are packed (CPACK_POST_BUILD_SCRIPTS): their entries put in
# name order, with the source's time and fixed modes, so that packing on another file system,
# under another umask or time zone gives the same bytes. SOURCE_DATE_EPOCH, when set, names the
# time; else the one configured from NEWS.md.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(epoch "${CPACK_MORVANE_SOURCE_DATE_EPOCH}")
endif()
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND "${CPACK_MORVANE_PYTHON}" "${CPACK_MORVANE_NORMALIZER}" "${epoch}"
                            "${archive}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot normalise ${archive}")
    endif()
endforeach()
