// The main dialog's pieces that its procedure and the setup commands both use: the install path
// line, the close, and the place on the screen (which the component dialog takes too).
#pragma once

#include "platform/user.h"

// The install path line: the install base with the maker's and the product's folders.
void showInstallPath(HWND dialog);
// Ends the dialog and the program, as the close commands do.
void closeMainDialog(HWND dialog);
// Moves the dialog to the middle of the work area, keeping its size, and repaints it.
void centreOnWorkArea(HWND dialog);
