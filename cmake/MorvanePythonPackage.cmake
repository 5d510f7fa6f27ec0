# SPDX-License-Identifier: MIT
# The Python package as it is shipped: python/morvane's modules and the _tables.py made from the
# C headers, in ${MORVANE_PYTHON_PACKAGE_DIR} (a folder named morvane), built by the target
# morvane_python_package. The tests, the install and the wheels take it from there.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(MORVANE_PYTHON_PACKAGE_DIR "${CMAKE_BINARY_DIR}/python-package/morvane")
file(GLOB morvane_python_modules CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/python/morvane/*.py")
set(morvane_python_staged "")
foreach(module IN LISTS morvane_python_modules)
    get_filename_component(name "${module}" NAME)
    list(APPEND morvane_python_staged "${MORVANE_PYTHON_PACKAGE_DIR}/${name}")
    add_custom_command(OUTPUT "${MORVANE_PYTHON_PACKAGE_DIR}/${name}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${module}" "${MORVANE_PYTHON_PACKAGE_DIR}/${name}"
        DEPENDS "${module}")
endforeach()
set(morvane_headers "${PROJECT_SOURCE_DIR}/interface/include/QorSLIMbusMorvane_IF.h"
                    "${PROJECT_SOURCE_DIR}/interface/include/QorSLIMbusMorvane_IF_results.h"
                    "${PROJECT_SOURCE_DIR}/common/include/morvane/constants.h")
add_custom_command(OUTPUT "${MORVANE_PYTHON_PACKAGE_DIR}/_tables.py"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${MORVANE_PYTHON_PACKAGE_DIR}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/binding_tables.py" python
            "${PROJECT_SOURCE_DIR}/interface/include" "${MORVANE_PYTHON_PACKAGE_DIR}/_tables.py"
    DEPENDS ${morvane_headers} "${PROJECT_SOURCE_DIR}/scripts/binding_tables.py"
    COMMENT "The Python package's tables, from the C headers")
list(APPEND morvane_python_staged "${MORVANE_PYTHON_PACKAGE_DIR}/_tables.py")
set(MORVANE_PYTHON_PACKAGE_FILES ${morvane_python_staged})
add_custom_target(morvane_python_package ALL DEPENDS ${morvane_python_staged})
