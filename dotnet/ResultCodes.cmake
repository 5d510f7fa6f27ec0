# SPDX-License-Identifier: MIT
# Writes ResultCodes.g.cs from the C headers, so that the binding's codes, names and texts are
# the headers' own: cmake -DHEADER=... -DRESULTS_HEADER=... -DOUTPUT=... -P ResultCodes.cmake
file(READ "${HEADER}" header)
file(READ "${RESULTS_HEADER}" results)
string(REGEX MATCHALL "#define QOR_MORVANE_[A-Z_]+ \\(?-?[0-9]+\\)?" defines "${header}")
string(FIND "${results}" "QorSLIMbusMVResultText" text_start)
string(SUBSTRING "${results}" ${text_start} -1 text_body)

set(constants "")
set(name_cases "")
set(text_cases "")
foreach(define IN LISTS defines)
    string(REGEX REPLACE "#define (QOR_MORVANE_[A-Z_]+) \\(?(-?[0-9]+)\\)?" "\\1;\\2" parts "${define}")
    list(GET parts 0 name)
    list(GET parts 1 value)
    # QOR_MORVANE_COMMAND_BUSY -> CommandBusy
    string(REPLACE "QOR_MORVANE_" "" words "${name}")
    string(TOLOWER "${words}" words)
    string(REPLACE "_" ";" words "${words}")
    set(pascal "")
    foreach(word IN LISTS words)
        string(SUBSTRING "${word}" 0 1 first)
        string(SUBSTRING "${word}" 1 -1 rest)
        string(TOUPPER "${first}" first)
        string(APPEND pascal "${first}${rest}")
    endforeach()
    if(NOT text_body MATCHES "case ${name}: return \"([^\"]*)\";")
        message(FATAL_ERROR "${RESULTS_HEADER} has no text for ${name}")
    endif()
    set(text "${CMAKE_MATCH_1}")
    string(APPEND constants "        /// <summary>${value}, ${name}: ${text}.</summary>\n"
                            "        public const int ${pascal} = ${value};\n")
    string(APPEND name_cases "                case ${value}: return \"${name}\";\n")
    string(APPEND text_cases "                case ${value}: return \"${text}\";\n")
endforeach()
list(LENGTH defines count)
if(NOT count EQUAL 8)
    message(FATAL_ERROR "${HEADER}: expected the eight result codes, found ${count}")
endif()
if(NOT text_body MATCHES "default: return code > 0 \\? \"([^\"]*)\" : \"([^\"]*)\";")
    message(FATAL_ERROR "${RESULTS_HEADER} has no default texts")
endif()

file(WRITE "${OUTPUT}.new" "// SPDX-License-Identifier: MIT
// Made by ResultCodes.cmake from QorSLIMbusMorvane_IF.h and QorSLIMbusMorvane_IF_results.h.
namespace Morvane
{
    /// <summary>The library's named result codes, with their names and meanings as the C
    /// headers give them. A result of 0 or more is success; below -7 a failure with no
    /// name.</summary>
    public static class ResultCodes
    {
${constants}
        /// <summary>The name of a code from 0 to -7 (\"QOR_MORVANE_COMMAND_BUSY\"), or null for
        /// any other code.</summary>
        public static string Name(int code)
        {
            switch (code)
            {
${name_cases}                default: return null;
            }
        }

        /// <summary>A one-line description of any result code.</summary>
        public static string Text(int code)
        {
            switch (code)
            {
${text_cases}                default: return code > 0 ? \"${CMAKE_MATCH_1}\" : \"${CMAKE_MATCH_2}\";
            }
        }
    }
}
")
# Rewritten only when it changes, so that the assembly is not rebuilt for nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
