// SPDX-License-Identifier: MIT
// The Qt dialog driven as a user would, with a fake library in the real one's place.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "about_dialog.h"
#include "dialog_layout.h"
#include "dialog_metrics.h"
#include "fake_library.h"
#include "result_lines.h"
#include "test_dialog.h"

namespace layout = morvane::dialog;
using morvane::test::FakeLibrary;

namespace {

// Drives the Qt dialog with simulated clicks and keys and compares what reaches the fake library
// and what the log box shows. init() resets the fake before each test and installs LogText as its
// hook, which the fake runs during a call to record the text on screen. The hook takes no
// argument, so a test that presses a command button first sets this pointer to its own dialog. The
// paint counter shows whether the progress line was really drawn, not just set.
CTestDialog* shownDialog = nullptr;

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // The event is only counted; returning true would swallow it and the log box would never
        // be painted.
        return false;
    }
};
PaintCounter logPaints;
// The paint count as it stood at the last LogText() call. Tests call LogText() themselves too, so
// this must be read before they do.
int paintsDuringCall = 0;

// What the log box shows while the fake library call runs, and how often it was painted.
std::string LogText() {
    paintsDuringCall = logPaints.paints;
    // The text comes back as UTF-8, whatever the local encoding is.
    return qobject_cast<QLineEdit*>(shownDialog->control(layout::kIdLog))->text().toStdString();
}

// Gives null if the control is not a line edit, so it is meant for the ids of edit boxes only.
QLineEdit* Box(CTestDialog& dialog, int id) {
    return qobject_cast<QLineEdit*>(dialog.control(id));
}

// The names are those the fake library records for its calls. There is no default case, so a
// compiler that checks enum switches can point out a command added without a name.
const char* FunctionOf(morvane::ClientCommand command) {
    switch (command) {
        case morvane::ClientCommand::Open: return "Open";
        case morvane::ClientCommand::Close: return "Close";
        case morvane::ClientCommand::DllVersion: return "GetDLLVersion";
        case morvane::ClientCommand::SwVersion: return "GetSWVersion";
        case morvane::ClientCommand::ClearAll: return "FileClearAll";
        case morvane::ClientCommand::FileLoad: return "FileLoad";
        case morvane::ClientCommand::FileSave: return "FileSave";
        case morvane::ClientCommand::FileAppend: return "FileAppend";
        case morvane::ClientCommand::CsvImport: return "FileCSVImport";
        case morvane::ClientCommand::XmlExport: return "FileXMLExport";
    }
    return "";
}

}  // namespace

class TestDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each row of a data-driven one,
    // so no recorded call carries over.
    void init() {
        FakeLibrary::Reset(3);
        FakeLibrary::currentlyShown = LogText;
    }

    void opensWithTheDefaultPaths() {
        CTestDialog dialog(FakeLibrary::Table());
        QCOMPARE(Box(dialog, layout::kIdLoadPath)->text(),
                 QString("C:\\mva\\Scripts\\testload.lst"));
        QCOMPARE(Box(dialog, layout::kIdSavePath)->text(),
                 QString("C:\\mva\\Scripts\\testsave.lst"));
        QCOMPARE(Box(dialog, layout::kIdAppendPath)->text(),
                 QString("C:\\mva\\Scripts\\testappend.lst"));
        QCOMPARE(Box(dialog, layout::kIdXmlPath)->text(), QString("C:\\mva\\Scripts\\testxml.xml"));
        QCOMPARE(Box(dialog, layout::kIdCsvPath)->text(), QString("C:\\mva\\Scripts\\testcsv.csv"));
        QVERIFY(Box(dialog, layout::kIdLogicalAddress)->text().isEmpty());
        QVERIFY(Box(dialog, layout::kIdLog)->text().isEmpty());
        QCOMPARE(dialog.windowTitle(), QString("TestMorvaneDll version 1.1"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!dialog.windowIcon().isNull());
    }

    void everyControlStandsWhereItsDialogUnitsPutIt() {
        CTestDialog dialog(FakeLibrary::Table());
        // Needed before the visibility check below: a child counts as visible only once its window
        // is shown.
        dialog.show();
        const DialogMetrics metrics(dialog.font());
        QCOMPARE(dialog.size(), metrics.toPixels(layout::kMainDialog.size).size());
        // Qt lists direct children in the order they were made, so the widget at index i must
        // belong to row i of the table.
        const auto children = dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        std::vector<QWidget*> inOrder(children.begin(), children.end());
        // A failed QCOMPARE leaves the test, so the loop cannot index past the end of inOrder.
        QCOMPARE(inOrder.size(), layout::kMainDialog.controlCount);
        for (std::size_t i = 0; i < layout::kMainDialog.controlCount; ++i) {
            const auto& control = layout::kMainDialog.controls[i];
            QWidget* widget = inOrder[i];
            QCOMPARE(widget->property("controlId").toInt(), control.id);
            QCOMPARE(widget->geometry(), metrics.toPixels(control.rect));
            QCOMPARE(widget->isVisible(), !control.hidden);
            const QString text = QString::fromLatin1(control.text);
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QCOMPARE(button->text(), text);
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                QCOMPARE(label->text(), text);
            } else {
                // What is neither button nor label must be an edit box; its text is not compared
                // here, as the dialog fills in default paths.
                QVERIFY(qobject_cast<QLineEdit*>(widget) != nullptr);
            }
        }
    }

    void tabOrderIsTemplateOrder() {
        CTestDialog dialog(FakeLibrary::Table());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        std::vector<int> expected;
        for (std::size_t i = 0; i < layout::kMainDialog.controlCount; ++i) {
            const auto& control = layout::kMainDialog.controls[i];
            // Hidden controls and static texts take no keyboard focus, so they are left out of the
            // expected order.
            if (!control.hidden && control.kind != layout::ControlKind::StaticText) {
                expected.push_back(control.id);
            }
        }
        dialog.control(expected.front())->setFocus();
        std::vector<int> seen;
        // Notes the focused control, then presses Tab. After as many Tabs as there are stops, the
        // focus must be back on the first one, which the last check confirms.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            seen.push_back(QApplication::focusWidget()->property("controlId").toInt());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(seen, expected);
        QCOMPARE(QApplication::focusWidget()->property("controlId").toInt(), expected.front());
    }

    // Qt Test finds the rows by the _data suffix. Each row carries an index into kDialogControls
    // and is named after the library function, so a failure names its command.
    void eachButtonCallsItsFunctionAndShowsItsLines_data() {
        QTest::addColumn<int>("action");
        for (int i = 0; i < 10; ++i) {
            QTest::newRow(FunctionOf(morvane::kDialogControls[i].command)) << i;
        }
    }

    void eachButtonCallsItsFunctionAndShowsItsLines() {
        QFETCH(int, action);
        const morvane::DialogControlsRow& button = morvane::kDialogControls[action];
        CTestDialog dialog(FakeLibrary::Table());
        shownDialog = &dialog;
        dialog.show();
        // Filled in for every button, yet only a command with an address box may pass on the 12;
        // the others must send 0.
        Box(dialog, layout::kIdLogicalAddress)->setText("12abc");
        if (button.pathBoxId != layout::kNoId) {
            // The button's own id is part of the text, so a path taken from the wrong box would
            // not match.
            Box(dialog, button.pathBoxId)->setText(QString("path,%1").arg(button.buttonId));
        }
        // The version command needs a number it can show as a version; the others get a negative
        // answer, so their result lines are checked for a failing call.
        FakeLibrary::answer = button.command == morvane::ClientCommand::DllVersion ? 256 : -6;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Installed and zeroed only after the window is on screen, so the paints of the first
        // showing are not counted as the progress line's.
        dialog.control(layout::kIdLog)->installEventFilter(&logPaints);
        logPaints.paints = 0;
        paintsDuringCall = 0;

        QTest::mouseClick(dialog.control(button.buttonId), Qt::LeftButton);

        // No event loop runs during the call: the progress line got there by an immediate paint.
        if (morvane::HasProgressLine(button.command)) {
            QVERIFY(paintsDuringCall >= 1);
        }

        // Checked before calls[0] is read, and also rules out a click that calls the library
        // twice.
        QCOMPARE(FakeLibrary::calls.size(), std::size_t{1});
        const auto& call = FakeLibrary::calls[0];
        QCOMPARE(call.function, std::string(FunctionOf(button.command)));
        const std::string path =
            button.pathBoxId != layout::kNoId ? "path," + std::to_string(button.buttonId) : "";
        QCOMPARE(call.path, path);
        const int address = button.addressBoxId != layout::kNoId ? 12 : 0;
        QCOMPARE(call.address, address);

        morvane::LineBuffer expected{};
        const morvane::PressInputs inputs{path, address};
        // The expected lines come from the same formatters the program has, so this checks that
        // the dialog shows them at the right moment, not how they are worded.
        morvane::FormatProgressLine(button.command, inputs, expected);
        QCOMPARE(call.shownDuringCall, std::string(expected.data()));
        // Reuses the buffer, so the progress line has to be compared before this.
        morvane::FormatResultLine(button.command, inputs, FakeLibrary::answer, expected);
        QCOMPARE(LogText(), std::string(expected.data()));
    }

    // A long path, or one of wide characters, is shortened on the log line, which keeps its
    // result and stays valid text.
    void longAndWidePathsKeepTheResultOnTheLine_data() {
        QTest::addColumn<QString>("path");
        // 15 + 281 + 4 characters make 300.
        QTest::newRow("300 characters")
            << QString("C:\\mva\\Scripts\\") + QString(281, QChar('c')) + ".lst";
        // Only 95 characters, but U+65E5 takes three bytes in UTF-8, so the path is 1 + 270 + 4 =
        // 275 bytes there. A limit counted in bytes can fall inside a character.
        QTest::newRow("wide characters") << QString("x") + QString(90, QChar(0x65E5)) + ".lst";
    }

    void longAndWidePathsKeepTheResultOnTheLine() {
        QFETCH(QString, path);
        CTestDialog dialog(FakeLibrary::Table());
        shownDialog = &dialog;
        dialog.show();
        Box(dialog, layout::kIdLoadPath)->setText(path);
        FakeLibrary::answer = 4;
        QTest::mouseClick(dialog.control(IDC_FILE_LOAD), Qt::LeftButton);
        QCOMPARE(FakeLibrary::calls.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(FakeLibrary::calls[0].path), path);  // sent whole
        const QString shown = QString::fromStdString(LogText());
        // The command's name and the end of the path with the result must survive; the "..."
        // checked next stands for the part cut out of the middle.
        QVERIFY2(shown.startsWith("Fileload ") && shown.endsWith(".lst = 4"), qPrintable(shown));
        QVERIFY(shown.contains("..."));
        // A cut through the bytes of one character would be decoded as the replacement character.
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
        QVERIFY(QString::fromStdString(FakeLibrary::calls[0].shownDuringCall).endsWith("] ....."));
    }

    // A text the local encoding cannot carry (an unpaired surrogate) would name another file.
    void aPathTheEncodingCannotCarrySendsNothing() {
        CTestDialog dialog(FakeLibrary::Table());
        shownDialog = &dialog;
        dialog.show();
        Box(dialog, layout::kIdSavePath)->setText(QString("C:\\t") + QChar(0xD800) + "st.lst");
        QTest::mouseClick(dialog.control(IDC_FILE_SAVE), Qt::LeftButton);
        // The press must end before the library call; the log then shows the error line by itself.
        QCOMPARE(FakeLibrary::calls.size(), std::size_t{0});
        QCOMPARE(LogText(), std::string("FileSave - Error code -7 [QOR_MORVANE_INVALID_VALUE]"));
    }

    void enterAndEscapeEndTheDialogWithoutAClose() {
        for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            CTestDialog dialog(FakeLibrary::Table());
            // exec() blocks, so the key press is queued first and runs once the dialog's own event
            // loop has started. The focus is put in an edit box so that Enter does not land on a
            // command button.
            QTimer::singleShot(0, [&] {
                Box(dialog, layout::kIdLoadPath)->setFocus();
                QTest::keyClick(Box(dialog, layout::kIdLoadPath), key);
            });
            const int result = dialog.exec();
            // Escape rejects the dialog, while both Enter keys accept it.
            QCOMPARE(result,
                     key == Qt::Key_Escape ? int(QDialog::Rejected) : int(QDialog::Accepted));
        }
        // Leaving the dialog must not send a Close, or any other command, to the library.
        QVERIFY(FakeLibrary::calls.empty());
    }

    void enterOnAFocusedButtonPressesIt() {
        CTestDialog dialog(FakeLibrary::Table());
        shownDialog = &dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.control(layout::kIdOpen)->setFocus();
        // With the focus on a command button, Return presses that button and does not accept the
        // dialog, which therefore stays visible.
        QTest::keyClick(dialog.control(layout::kIdOpen), Qt::Key_Return);
        QCOMPARE(FakeLibrary::calls.size(), std::size_t{1});
        QCOMPARE(FakeLibrary::calls[0].function, std::string("Open"));
        QVERIFY(dialog.isVisible());
    }

    void aboutBoxOpensFromItsItem() {
        CTestDialog dialog(FakeLibrary::Table());
        dialog.show();
        QCOMPARE(dialog.aboutAction()->text(), QString("&About TestMorvaneDll..."));
        QVERIFY(dialog.actions().contains(dialog.aboutAction()));
        QCOMPARE(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
        QString caption;
        QString text;
        // trigger() returns only when the about box is closed, so the box has to be examined and
        // dismissed from this queued call, which runs inside its event loop.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<CAboutDialog*>(QApplication::activeModalWidget());
            // On failure this returns from the lambda only; the comparisons after trigger() then
            // fail on the empty strings.
            QVERIFY(about != nullptr);
            caption = about->windowTitle();
            // Child widgets are found by the object name "control" plus their id; the text label
            // has no id of its own and so goes by kNoId.
            const auto* label = about->findChild<QLabel*>(QString("control%1").arg(layout::kNoId));
            text = label != nullptr ? label->text() : QString();
            // This click closes the box and lets trigger() return.
            QTest::mouseClick(about->findChild<QPushButton*>(), Qt::LeftButton);
        });
        dialog.aboutAction()->trigger();
        QCOMPARE(caption, QString("About TestMorvaneDll"));
        QCOMPARE(text, QString("TestMorvaneDll Version 1.0"));
        QVERIFY(FakeLibrary::calls.empty());
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDialogTest)
#include "test_dialog_test.moc"
