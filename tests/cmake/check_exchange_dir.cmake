# SPDX-License-Identifier: MIT
# Runs the configure-time check on one value: cmake -DVALUE=... -DWINDOWS=ON|OFF -P this file.
# Prints the checked directory, or stops with the check's own error.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/MorvaneExchangeDir.cmake")
morvane_check_exchange_dir("${VALUE}" "${WINDOWS}" checked)
message(STATUS "checked=[${checked}]")
