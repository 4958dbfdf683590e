// The program's start: the single-instance guard, the hidden main window and the outer loop.
#pragma once

#include "platform/user.h"

extern HWND hiddenWindow;
extern HINSTANCE appInstance;

// 1 when the hidden window exists, 0 when another instance runs or the window cannot be made.
// Refusing a second instance takes the program's named mutex first, held until
// releaseSoleInstance.
int createHiddenWindow(HINSTANCE instance, HINSTANCE previous, int showCommand,
                       unsigned char refuseSecondInstance);
// Lets another program of this class start; runProgram does so once its run is over.
void releaseSoleInstance();
LRESULT CALLBACK hiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A program's whole run from its entry point: start-up, the main dialog of this template and
// procedure, then the outer loop. The quit message's code, or 0 when the program cannot start.
int runProgram(HINSTANCE instance, HINSTANCE previous, int showCommand, int dialogId,
               DLGPROC dialogProc);
