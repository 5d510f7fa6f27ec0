// SPDX-License-Identifier: MIT
// The application object: runs the main dialog modally, then the program ends.
#pragma once

#include <QApplication>

class CTestApp : public QApplication {
    Q_OBJECT

public:
    CTestApp(int& argc, char** argv);
    ~CTestApp() override;

    // Runs the dialog and returns the program's exit status. No command is sent on the way
    // out: in particular the session is not closed.
    int InitInstance();
};
