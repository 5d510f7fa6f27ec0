/* SPDX-License-Identifier: MIT */
/* A client built as a Visual Studio user builds one: the public header, an MSVC-mode compiler and
 * linker, the MSVC import library, and no C run time at all. It calls every function once, against
 * a stand-in host with the sample scripts, and exits with one bit set per wrong answer. */
#include "QorSLIMbusMorvane_IF.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

void __cdecl ClientMain(void) {
    unsigned wrong = 0;
    wrong |= (unsigned)(QorSLIMbusMVGetDLLVersion() != 256) << 0;
    wrong |= (unsigned)(QorSLIMbusMVOpen() != 0) << 1;
    wrong |= (unsigned)(QorSLIMbusMVGetSWVersion() != 0x010203) << 2;
    wrong |= (unsigned)(QorSLIMbusMVFileLoad("C:\\mva\\Scripts\\testload.lst") != 4) << 3;
    wrong |= (unsigned)(QorSLIMbusMVFileAppend("C:\\mva\\Scripts\\testappend.lst") != 6) << 4;
    wrong |= (unsigned)(QorSLIMbusMVFileCSVImport("C:\\mva\\Scripts\\testcsv.csv", 12) != 9) << 5;
    wrong |= (unsigned)(QorSLIMbusMVFileXMLExport("C:\\mva\\Scripts\\testxml.xml") != 9) << 6;
    wrong |= (unsigned)(QorSLIMbusMVFileSave("C:\\mva\\Scripts\\testsave.lst") != 9) << 7;
    wrong |= (unsigned)(QorSLIMbusMVFileClearAll() != 0) << 8;
    wrong |= (unsigned)(QorSLIMbusMVClose() != 0) << 9;
    ExitProcess(wrong);
}
