// The engine's message boxes under the program's captions: a warning, a completion and a yes/no
// question. A formatted text that does not fit shows as the empty text.
#pragma once

#include "engine/captions.h"
#include "platform/user.h"

// OK and the warning icon, under the warning caption.
void showWarning(HWND owner, const char* text);
void showWarningFormatted(HWND owner, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// OK and the warning icon, under the completion caption.
void showCompletion(HWND owner, const char* text);
// Yes and no with the question icon, under the warning caption; the box's answer.
int askFormatted(HWND owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
