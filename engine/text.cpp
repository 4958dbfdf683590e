// Bounded composition of texts into fixed buffers.
#include "engine/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/kernel.h"

// Formats and copies texts into fixed buffers without overrunning them, and checks Windows paths
// on the system's ANSI code page, where a lead byte and the byte after it form one character.
// formatText passes its arguments to formatTextList; a result that does not fit leaves an empty
// string and returns false. The path checks step over each two-byte character, so a 0x5C that ends
// one is never taken for a backslash.
bool formatTextList(char* out, size_t outSize, const char* format, va_list arguments) {
    int length = vsnprintf(out, outSize, format, arguments);
    if (length < 0 || static_cast<size_t>(length) >= outSize) {
        if (outSize > 0) out[0] = '\0';
        return false;
    }
    return true;
}

bool formatText(char* out, size_t outSize, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    bool fits = formatTextList(out, outSize, format, arguments);
    va_end(arguments);
    return fits;
}

void copyTextCut(char* out, size_t outSize, const char* text) {
    // Needs an outSize of at least 1; a 10-byte text into outSize 4 keeps 3 bytes. memmove lets
    // out and text overlap.
    size_t length = strnlen(text, outSize - 1);
    memmove(out, text, length);
    out[length] = '\0';
}

bool isFullDrivePath(const char* path) {
    unsigned char letter = static_cast<unsigned char>(path[0]);
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

bool isInstallFolder(const char* path) {
    if (!isFullDrivePath(path) ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0) == 0) {
        return false;
    }
    const char* component = path + 3;
    for (const char* p = component;; ++p) {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (*p != '\\' && *p != '\0') continue;
        // Windows trims the dots that end a name: "..." climbs like "..".
        size_t length = static_cast<size_t>(p - component);
        // A component made only of dots is refused: "..." has length 3 and 3 leading dots, while
        // "..data" has only 2 of 6. The empty component after "c:\" passes.
        if (length > 0 && strspn(component, ".") >= length) return false;
        if (*p == '\0') return true;
        component = p + 1;
    }
}

bool isLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

bool endsWithSeparator(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        last = p;
        // A lead byte with no byte after it counts as a character of its own.
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
    }
    return last && *last == '\\';
}

char* lastSeparator(char* path) {
    char* last = nullptr;
    for (char* p = path; *p != '\0'; ++p) {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') {
            ++p;
        } else if (*p == '\\') {
            last = p;
        }
    }
    return last;
}
