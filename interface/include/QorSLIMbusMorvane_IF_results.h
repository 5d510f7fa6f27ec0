/* SPDX-License-Identifier: MIT */
/*
 * QorSLIMbusMorvane_IF_results: the names and meanings of the library's result codes, for
 * callers that want to say more than a number. Header only: the library itself exports nothing
 * but its ten functions.
 */
#ifndef QOR_SLIMBUS_MORVANE_IF_RESULTS_H
#define QOR_SLIMBUS_MORVANE_IF_RESULTS_H

#include "QorSLIMbusMorvane_IF.h"

/* inline came with C99 and C++: C89 and older MSVC C get their compilers' own spelling. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define QOR_MORVANE_RESULTS_INLINE static inline
#elif defined(__GNUC__)
#define QOR_MORVANE_RESULTS_INLINE static __inline__
#elif defined(_MSC_VER)
#define QOR_MORVANE_RESULTS_INLINE static __inline
#else
#define QOR_MORVANE_RESULTS_INLINE static
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The name of a result code from 0 to -7 ("QOR_MORVANE_COMMAND_BUSY"), or a null pointer for
 * any other code (a success value above 0, or an unnamed failure below -7). */
QOR_MORVANE_RESULTS_INLINE const char* QorSLIMbusMVResultName(int code) {
    switch (code) {
        case QOR_MORVANE_OK: return "QOR_MORVANE_OK";
        case QOR_MORVANE_NOT_FOUND: return "QOR_MORVANE_NOT_FOUND";
        case QOR_MORVANE_ACTION_NOT_ALLOWED: return "QOR_MORVANE_ACTION_NOT_ALLOWED";
        case QOR_MORVANE_FILE_WRITE_ERROR: return "QOR_MORVANE_FILE_WRITE_ERROR";
        case QOR_MORVANE_FILE_READ_ERROR: return "QOR_MORVANE_FILE_READ_ERROR";
        case QOR_MORVANE_XML_TRANSLATION_ERROR: return "QOR_MORVANE_XML_TRANSLATION_ERROR";
        case QOR_MORVANE_COMMAND_BUSY: return "QOR_MORVANE_COMMAND_BUSY";
        case QOR_MORVANE_INVALID_VALUE: return "QOR_MORVANE_INVALID_VALUE";
        default: return 0;
    }
}

/* A one-line description of a result code, for any code. */
QOR_MORVANE_RESULTS_INLINE const char* QorSLIMbusMVResultText(int code) {
    switch (code) {
        case QOR_MORVANE_OK: return "success";
        case QOR_MORVANE_NOT_FOUND: return "the host did not find the file or item";
        case QOR_MORVANE_ACTION_NOT_ALLOWED: return "the host does not allow this now";
        case QOR_MORVANE_FILE_WRITE_ERROR: return "the command could not be written";
        case QOR_MORVANE_FILE_READ_ERROR: return "no answer from the host in time";
        case QOR_MORVANE_XML_TRANSLATION_ERROR: return "the host could not translate the XML";
        case QOR_MORVANE_COMMAND_BUSY: return "the host is busy";
        case QOR_MORVANE_INVALID_VALUE: return "a value was refused as invalid";
        default: return code > 0 ? "success, with a value" : "an unnamed failure from the host";
    }
}

#ifdef __cplusplus
}
#endif

#endif /* QOR_SLIMBUS_MORVANE_IF_RESULTS_H */
