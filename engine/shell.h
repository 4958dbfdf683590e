// The shell services the engine and the dialogs use: special folders and opening a file through
// the shell.
#pragma once

#include <array>

#include "platform/user.h"

// The names of the product's three Start-menu links: the program's (the product's title), the
// readme's and the uninstaller's, in the order they are made.
std::array<const char*, 3> startMenuLinks(const char* productTitle);

// The special folder's path into out (empty when the shell does not know it); the shell's result.
int specialFolderPath(int csidl, char* out, int outSize);
// The shell's "open" on the long form of path; false only when COM initialisation is refused.
bool openWithShell(const char* path, const char* parameters);
