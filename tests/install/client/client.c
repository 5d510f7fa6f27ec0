/* SPDX-License-Identifier: MIT */
/* A client as a user writes one: the public headers, the library, nothing else. It asks only for
 * the library's version, which needs no host and touches no exchange directory. */
#include <stdio.h>

#include <QorSLIMbusMorvane_IF.h>
#include <QorSLIMbusMorvane_IF_results.h>

int main(void) {
    const int version = QorSLIMbusMVGetDLLVersion();
    printf("QorSLIMbusMorvane_IF %d.%02d\n", version / 256, version % 256);
    printf("%d is %s: %s\n", QOR_MORVANE_COMMAND_BUSY,
           QorSLIMbusMVResultName(QOR_MORVANE_COMMAND_BUSY),
           QorSLIMbusMVResultText(QOR_MORVANE_COMMAND_BUSY));
    return version == 256 ? 0 : 1;
}
