// SPDX-License-Identifier: MIT
#include "program_icon.h"

QIcon ProgramIcon() {
    // The resources live in a static library: make sure they are registered.
    Q_INIT_RESOURCE(testprogram);
    return QIcon(QStringLiteral(":/TestMorvaneDll.png"));
}
