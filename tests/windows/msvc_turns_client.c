/* SPDX-License-Identifier: MIT */
/* A client that loads one script list five times and checks each answer: run side by side with
 * another such client on a different list, it shows that callers in separate processes (a
 * 32-bit and a 64-bit one among them) take turns at the exchange. Arguments: PATH STEPS. The exit
 * code counts the wrong answers. No C run time: the command line comes from kernel32. */
#include "QorSLIMbusMorvane_IF.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) char* __stdcall GetCommandLineA(void);

/* The next blank-separated word of the command line, made zero-terminated in place. */
static char* NextWord(char** cursor) {
    char* word;
    while (**cursor == ' ') {
        ++*cursor;
    }
    word = *cursor;
    if (*word == '"') {
        word = ++*cursor;
        while (**cursor != '\0' && **cursor != '"') {
            ++*cursor;
        }
    } else {
        while (**cursor != '\0' && **cursor != ' ') {
            ++*cursor;
        }
    }
    if (**cursor != '\0') {
        *(*cursor)++ = '\0';
    }
    return word;
}

void __cdecl ClientMain(void) {
    char* cursor = GetCommandLineA();
    const char* path;
    const char* digits;
    int steps = 0;
    unsigned wrong = 0;
    int round;
    NextWord(&cursor); /* the program */
    path = NextWord(&cursor);
    for (digits = NextWord(&cursor); *digits >= '0' && *digits <= '9'; ++digits) {
        steps = steps * 10 + (*digits - '0');
    }
    for (round = 0; round < 5; ++round) {
        wrong += QorSLIMbusMVFileLoad(path) != steps;
    }
    ExitProcess(wrong);
}
