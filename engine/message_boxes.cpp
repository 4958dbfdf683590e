// The engine's message boxes under the program's captions.
#include "engine/message_boxes.h"

#include <cstdarg>

#include "engine/text.h"

namespace {

// Room for the longest message: a path of 259 bytes and the text around it.
constexpr size_t kMessageSize = 1024;

}  // namespace

void showWarning(HWND owner, const char* text) {
    MessageBoxA(owner, text, kWarningCaption, MB_OK | MB_ICONWARNING);
}

void showWarningFormatted(HWND owner, const char* format, ...) {
    char text[kMessageSize];
    va_list arguments;
    va_start(arguments, format);
    formatTextList(text, sizeof text, format, arguments);
    va_end(arguments);
    showWarning(owner, text);
}

void showCompletion(HWND owner, const char* text) {
    MessageBoxA(owner, text, kCompletionCaption, MB_OK | MB_ICONWARNING);
}

int askFormatted(HWND owner, const char* format, ...) {
    char question[kMessageSize];
    va_list arguments;
    va_start(arguments, format);
    formatTextList(question, sizeof question, format, arguments);
    va_end(arguments);
    return MessageBoxA(owner, question, kWarningCaption, MB_YESNO | MB_ICONQUESTION);
}
