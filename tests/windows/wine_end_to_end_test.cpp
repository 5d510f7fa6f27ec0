// SPDX-License-Identifier: MIT
// The Windows library under Wine, at its real exchange directory c:\mva\tmp\ of the test's own
// Wine prefix, served by the native stand-in host.
#include <gtest/gtest.h>

#include "QorSLIMbusMorvane_IF.h"

namespace {

TEST(WineEndToEnd, EveryFunctionThroughTheFixedExchangeDirectory) {
    EXPECT_EQ(QorSLIMbusMVGetDLLVersion(), 256);
    EXPECT_EQ(QorSLIMbusMVOpen(), 0);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    EXPECT_EQ(QorSLIMbusMVFileLoad("C:\\mva\\Scripts\\testload.lst"), 4);
    EXPECT_EQ(QorSLIMbusMVFileAppend("C:\\mva\\Scripts\\testappend.lst"), 6);
    EXPECT_EQ(QorSLIMbusMVFileCSVImport("C:\\mva\\Scripts\\testcsv.csv", 12), 9);
    EXPECT_EQ(QorSLIMbusMVFileXMLExport("C:\\mva\\Scripts\\testxml.xml"), 9);
    EXPECT_EQ(QorSLIMbusMVFileSave("C:\\mva\\Scripts\\testsave.lst"), 9);
    EXPECT_EQ(QorSLIMbusMVFileClearAll(), 0);
    EXPECT_EQ(QorSLIMbusMVFileLoad("C:\\mva\\Scripts\\testsave.lst"), 9)
        << "the saved script is where Windows programs see it";
    EXPECT_EQ(QorSLIMbusMVFileLoad("C:\\mva\\Scripts\\missing.lst"), QOR_MORVANE_NOT_FOUND);
    EXPECT_EQ(QorSLIMbusMVFileLoad(nullptr), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(QorSLIMbusMVClose(), 0);
    EXPECT_EQ(QorSLIMbusMVClose(), QOR_MORVANE_ACTION_NOT_ALLOWED);
}

}  // namespace
