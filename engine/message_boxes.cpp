// The engine's message boxes under the program's captions.
#include "engine/message_boxes.h"

#include <cstdarg>

#include "engine/text.h"

namespace {

// Room for the longest message: a path of 259 bytes and the text around it.
constexpr size_t kMessageSize = 1024;

// The format attribute with 0 as its argument index lets the compiler check the format strings
// passed on, but not the va_list itself.
int showFormatted(HWND owner, const char* caption, UINT style, const char* format,
                  va_list arguments) __attribute__((format(printf, 4, 0)));

int showFormatted(HWND owner, const char* caption, UINT style, const char* format,
                  va_list arguments) {
    char text[kMessageSize];
    // The va_list is used up here once; the caller ends it afterwards.
    formatTextList(text, sizeof text, format, arguments);
    // The button pressed, or 0 when the box could not be shown.
    return MessageBoxA(owner, text, caption, style);
}

}  // namespace

void showWarning(HWND owner, const char* text) {
    MessageBoxA(owner, text, kWarningCaption, MB_OK | MB_ICONWARNING);
}

void showWarningFormatted(HWND owner, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    showFormatted(owner, kWarningCaption, MB_OK | MB_ICONWARNING, format, arguments);
    va_end(arguments);
}

void showCompletion(HWND owner, const char* text) {
    MessageBoxA(owner, text, kCompletionCaption, MB_OK | MB_ICONWARNING);
}

// Callers compare the answer with IDYES, so a failed box's 0 counts as No.
int askFormatted(HWND owner, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int answer =
        showFormatted(owner, kWarningCaption, MB_YESNO | MB_ICONQUESTION, format, arguments);
    va_end(arguments);
    return answer;
}
