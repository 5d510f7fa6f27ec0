// SPDX-License-Identifier: MIT
// The program icon, from the Qt resources.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
