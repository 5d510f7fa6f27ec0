// SPDX-License-Identifier: MIT
// TestMorvaneDll: the test dialog for the QorSLIMbusMorvane_IF library.
#include "test_app.h"

int main(int argc, char** argv) {
    CTestApp app(argc, argv);
    return app.InitInstance();
}
