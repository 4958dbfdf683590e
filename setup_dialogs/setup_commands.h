// The setup commands of the main dialog: Install (Abort while copying), Uninstall, Launch,
// Readme, Manual and Browse.
#pragma once

#include "platform/user.h"

// Runs the command with this ID (IDC_INSTALL, IDC_UNINSTALL, IDC_LAUNCH, IDC_README, IDC_MANUAL or
// IDC_BROWSE) for the dialog; the dialog procedure's answer.
INT_PTR setupCommand(HWND dialog, int id);

// True from the moment an install thread is started until it has finished its steps; the main
// dialog refuses to close meanwhile, so that no install is cut off half done.
bool installRunning();

// For a quit or close from outside: asks a running install to stop, as Abort does, and handles
// this thread's messages until the install thread has undone what it did, shown its outcome and
// ended. Call on the thread of the main dialog; returns at once when no install runs.
void stopInstallAndWait();

// For the end of the session: as stopInstallAndWait, and every box that the install thread shows
// (the folder question, the failure box) ends at once without an answer, since nobody is there to
// give one: the question starts nothing and no box keeps the program from ending.
void endInstallAndWait();
