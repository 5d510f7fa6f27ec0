/* SPDX-License-Identifier: MIT */
/*
 * QorSLIMbusMorvane_IF: remote control of the Morvane host application.
 *
 * Every function carries out one operation in the separately running host and blocks until
 * the host has answered (at least 400 ms). A result of 0 or more is success; the value is the
 * host's (0, or a command-specific value such as the packed host version). A negative result is
 * a failure, named below; the host may return any of these codes, and values below -7, which
 * have no name, are passed through unchanged.
 *
 * Calls take turns: threads of one process in the order they called, and processes of the same
 * user through a lock on the exchange directory that dies with its holder. A waiting call waits
 * as long as the one before it, so without limit while a working host keeps its busy file.
 */
#ifndef QOR_SLIMBUS_MORVANE_IF_H
#define QOR_SLIMBUS_MORVANE_IF_H

/* Calling convention: stdcall on 32-bit Windows, the platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define QOR_MORVANE_CALL __stdcall
#else
#define QOR_MORVANE_CALL
#endif

/*
 * Import/export attribute. On Windows the library's exports come from its .def file, which
 * gives them their decorated names, so the attribute is only needed for importing.
 */
#if defined(_WIN32)
#if defined(QOR_MORVANE_BUILDING)
#define QOR_MORVANE_API
#else
#define QOR_MORVANE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QOR_MORVANE_API __attribute__((visibility("default")))
#else
#define QOR_MORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define QOR_MORVANE_OK 0                       /* success */
#define QOR_MORVANE_NOT_FOUND (-1)             /* from the host */
#define QOR_MORVANE_ACTION_NOT_ALLOWED (-2)    /* from the host */
#define QOR_MORVANE_FILE_WRITE_ERROR (-3)      /* no command file could be written whole */
#define QOR_MORVANE_FILE_READ_ERROR (-4)       /* no status file in time, or none readable */
#define QOR_MORVANE_XML_TRANSLATION_ERROR (-5) /* from the host */
#define QOR_MORVANE_COMMAND_BUSY (-6)          /* the host is still busy */
#define QOR_MORVANE_INVALID_VALUE (-7)         /* a null path, or a command too long to send */

/* Session with the host. Open also clears exchange files left by an earlier run. */
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVOpen(void);
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVClose(void);

/* Versions. The host's comes packed: bits 16-23, 8-15 and 0-7 are its three parts. The
 * library's is major * 256 + minor (256 is 1.00) and needs no host. */
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVGetSWVersion(void);
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVGetDLLVersion(void);

/* Script list files. Paths are 8-bit strings in the system code page, passed to the host
 * unchanged; a path containing a comma reaches the host as two fields. */
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVFileLoad(const char* path);
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVFileSave(const char* path);
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVFileAppend(const char* path);

/* Imports a CSV file for a SLIMbus logical address. */
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVFileCSVImport(const char* path,
                                                               int logicalAddress);

/* Exports the host's script as XML. */
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVFileXMLExport(const char* path);

/* Empties the host's script. */
QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVFileClearAll(void);

#ifdef __cplusplus
}
#endif

#endif /* QOR_SLIMBUS_MORVANE_IF_H */
