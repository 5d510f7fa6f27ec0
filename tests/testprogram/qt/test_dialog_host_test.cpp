// SPDX-License-Identifier: MIT
// The Qt dialog through the real library against the stand-in host, on the test exchange
// directory.
#include <QLineEdit>
#include <QtTest>

#include <filesystem>

#include "dialog_layout.h"
#include "library_functions.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "test_dialog.h"
#include "test_exchange_dir.h"

namespace layout = morvane::dialog;
namespace fs = std::filesystem;

class TestDialogHostTest : public QObject {
    Q_OBJECT

private slots:
    void defaultButtonsSucceedAgainstTheStandInHost() {
        const fs::path dir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);
        // The directory is emptied before the host starts, so files left by an earlier run cannot
        // be taken for part of this session.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Declared before the host, so it is destroyed after it and the host's drive folder
        // outlasts the host object.
        morvane::test::TempDir drives;
        morvane::test::StandInHost host(HOSTSIM, dir.string(), drives.path().string());

        CTestDialog dialog(morvane::RealLibrary());
        dialog.show();
        // The click is handled before mouseClick returns, library call included, so the log box
        // already holds the result line when it is read.
        auto press = [&](int id) {
            QTest::mouseClick(dialog.control(id), Qt::LeftButton);
            return qobject_cast<QLineEdit*>(dialog.control(layout::kIdLog))->text();
        };
        QCOMPARE(press(layout::kIdDllVersion), QString("DLL software version = 1.00"));
        QCOMPARE(press(layout::kIdOpen), QString("Open = 0"));
        QCOMPARE(press(layout::kIdSwVersion), QString("Qor Morvane software version = 01.02.03"));
        QCOMPARE(press(layout::kIdFileLoad),
                 QString("Fileload C:\\mva\\Scripts\\testload.lst = 4"));
        QCOMPARE(press(layout::kIdFileAppend),
                 QString("FileAppend C:\\mva\\Scripts\\testappend.lst = 6"));
        // The logical address box was left empty, which is sent and shown as 0.
        QCOMPARE(press(layout::kIdCsvImport),
                 QString("CSVImport C:\\mva\\Scripts\\testcsv.csv, la= 0 => 9"));
        QCOMPARE(press(layout::kIdXmlExport),
                 QString("XMLExport C:\\mva\\Scripts\\testxml.xml = 9"));
        QCOMPARE(press(layout::kIdFileSave),
                 QString("FileSave C:\\mva\\Scripts\\testsave.lst = 9"));
        QCOMPARE(press(layout::kIdClearAll), QString("Clear All = 0"));
        QCOMPARE(press(layout::kIdClose), QString("Close = 0"));
        // A second Close is refused with -2, which shows that the first one really ended the
        // session.
        QCOMPARE(press(layout::kIdClose),
                 QString("Close - Error code -2 [QOR_MORVANE_ACTION_NOT_ALLOWED]"));
        // The host is stopped before the directory it works in is removed.
        host.process().terminate();
        fs::remove_all(dir);
    }
};

QTEST_MAIN(TestDialogHostTest)
#include "test_dialog_host_test.moc"
