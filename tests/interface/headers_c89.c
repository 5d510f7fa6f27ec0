/* SPDX-License-Identifier: MIT */
/* Both public headers as the oldest C clients compile them: C89, pedantic, warnings as errors. */
#include <QorSLIMbusMorvane_IF.h>
#include <QorSLIMbusMorvane_IF_results.h>

int main(void) {
    const char* name = QorSLIMbusMVResultName(QOR_MORVANE_COMMAND_BUSY);
    return name != 0 && QorSLIMbusMVResultText(1) != 0 ? 0 : 1;
}
