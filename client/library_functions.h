// SPDX-License-Identifier: MIT
// The ten library functions as a table, so that a front end calls through it and tests can put
// fakes in the library's place.
#pragma once

#include "QorSLIMbusMorvane_IF.h"

namespace morvane {

struct LibraryFunctions {
    using NoArgument = int(QOR_MORVANE_CALL*)(void);
    using WithPath = int(QOR_MORVANE_CALL*)(const char*);
    using WithPathAndAddress = int(QOR_MORVANE_CALL*)(const char*, int);

    NoArgument open;
    NoArgument close;
    NoArgument getSWVersion;
    NoArgument getDLLVersion;
    WithPath fileLoad;
    WithPath fileSave;
    WithPath fileAppend;
    WithPathAndAddress fileCSVImport;
    WithPath fileXMLExport;
    NoArgument fileClearAll;
};

// The library's own functions, imported at load time.
const LibraryFunctions& RealLibrary();

}  // namespace morvane
