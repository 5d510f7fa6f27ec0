// SPDX-License-Identifier: MIT
// Binds the function table to the library's load-time imports.
#include "library_functions.h"

namespace morvane {

const LibraryFunctions& RealLibrary() {
    static const LibraryFunctions functions{
        QorSLIMbusMVOpen,          QorSLIMbusMVClose,         QorSLIMbusMVGetSWVersion,
        QorSLIMbusMVGetDLLVersion, QorSLIMbusMVFileLoad,      QorSLIMbusMVFileSave,
        QorSLIMbusMVFileAppend,    QorSLIMbusMVFileCSVImport, QorSLIMbusMVFileXMLExport,
        QorSLIMbusMVFileClearAll,
    };
    return functions;
}

}  // namespace morvane
