// Bounded composition of texts into fixed buffers.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into out (printf style). When the result does not fit, out becomes the empty text and
// the result is false: a path that does not fit is never cut into another path.
bool formatText(char* out, size_t outSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same with the arguments in a va_list.
bool formatTextList(char* out, size_t outSize, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// Copies at most outSize - 1 bytes of text and terminates the copy (outSize must be at least 1).
void copyTextCut(char* out, size_t outSize, const char* text);

// The first byte of a double-byte character in the system's ANSI code page (932 on a Japanese
// system), whose second byte may be 0x5C and is then no backslash.
bool isLeadByte(unsigned char c);

// "X:\..." and nothing less: a drive letter, a colon and a backslash.
bool isFullDrivePath(const char* path);

// A folder that the product's files may be joined to: a full drive path, whole text in the
// system's ANSI code page (no lone lead byte, which the added backslash would complete into
// another character) and without a component of dots alone (".", "..") that climbs out of it.
bool isInstallFolder(const char* path);

// The last backslash of a path that is a separator, or null.
char* lastSeparator(char* path);
// Whether the path's last character is a backslash: a trailing 表 (95 5C) is not one.
bool endsWithSeparator(const char* path);
