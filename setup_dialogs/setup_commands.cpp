// The setup commands. The install runs on a thread of its own, so that the dialog keeps drawing
// its progress and can take the Abort command meanwhile.
#include "setup_dialogs/setup_commands.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "engine/message_boxes.h"
#include "engine/folder_picker.h"
#include "engine/main_dialog.h"
#include "engine/setup_engine.h"
#include "engine/shell.h"
#include "engine/text.h"
#include "front/main_dialog_parts.h"
#include "front/resources/resource.h"
#include "front/startup.h"
#include "setup_dialogs/component_dialog.h"

namespace {

const char kInstallLabel[] = "インストール";
const char kAbortLabel[] = "中断";
const char kInstallFailed[] =
    "インストールが正常に行われませんでした。\nもう一度ご確認の上、インストールを行ってください。";
const char kManualPath[] = "\\manual\\manual.html";

std::atomic<bool> installThreadRunning{false};
// Set from the start of an install thread until its very last step, so that a program that
// waits for it never ends while it still works on the dialog.
std::atomic<bool> installThreadLive{false};
// The install thread's ID, for the quit message that ends its boxes when the session ends. Set
// and read on the dialog's thread only.
DWORD installThreadId = 0;

// How often a wait for the install asks again for a copy that may have started meanwhile.
constexpr DWORD kStopRequestMilliseconds = 50;

void enableControls(std::initializer_list<int> ids, bool enable) {
    for (int id : ids) EnableWindow(GetDlgItem(mainDialog, id), enable);
}

DWORD WINAPI installThread(LPVOID) {
    // Install becomes Abort here, on the thread whose last step gives the label back, so that the
    // two changes keep their order: set by the dialog's thread after the start, the Abort label
    // could come after a short install's end and stay.
    SetDlgItemTextA(mainDialog, IDC_INSTALL, kAbortLabel);
    enableControls({IDC_UNINSTALL, IDC_LAUNCH, IDC_README, IDC_MANUAL, IDCANCEL, IDC_BROWSE},
                   false);
    if (setupEngine.runInstall()) {
        enableControls({IDC_INSTALL}, false);
        enableControls({IDC_UNINSTALL, IDC_LAUNCH, IDC_README, IDC_MANUAL, IDCANCEL}, true);
    } else {
        showWarning(mainDialog, kInstallFailed);
        enableControls({IDC_INSTALL, IDC_README, IDC_MANUAL, IDCANCEL, IDC_BROWSE}, true);
    }
    // Cleared before the label's change, the last step the user sees: a close asked for once it
    // shows is honoured.
    installThreadRunning = false;
    SetDlgItemTextA(mainDialog, IDC_INSTALL, kInstallLabel);
    installThreadLive = false;
    // Returning ends the thread with this code, as ExitThread(0) would.
    return 0;
}

// Asks the running copy to stop, as Abort does, and disables Abort, which has nothing left to do.
// A copy clears what was asked before it started, so a copy that starts later is asked anew.
void askCopyToStop(HWND dialog) {
    CancelState none = CancelState::None;
    if (!setupEngine.isCopying() ||
        !setupEngine.cancelState.compare_exchange_strong(none, CancelState::Requested)) {
        return;
    }
    EnableWindow(GetDlgItem(dialog, IDC_INSTALL), FALSE);
}

// Abort while the copy runs; otherwise the component dialog and then the install thread. While an
// install thread runs without copying (asking about the folder, writing the record) there is
// nothing to abort and no second install to start. Only the dialog's OK starts the install: a
// dialog that the quit message or a close from outside ended, or that could not be shown at all,
// leaves the choice as it was and is no answer.
INT_PTR installOrAbort(HWND dialog) {
    if (setupEngine.isCopying()) {
        askCopyToStop(dialog);
        return TRUE;
    }
    if (installThreadRunning) return TRUE;
    INT_PTR ended = DialogBoxParamA(appInstance, MAKEINTRESOURCEA(IDD_COMPONENTS), mainDialog,
                                    componentDialogProc, 0);
    if (ended != IDC_COMPONENT_OK || componentChoice == kComponentsCancelled) return TRUE;
    installThreadRunning = true;
    installThreadLive = true;
    DWORD threadId;
    HANDLE thread = CreateThread(nullptr, 0, installThread, nullptr, 0, &threadId);
    if (!thread) {
        // The user pressed Install: the install did not happen, and is told so.
        installThreadRunning = false;
        installThreadLive = false;
        showWarning(mainDialog, kInstallFailed);
        return FALSE;
    }
    installThreadId = threadId;
    // The thread runs on without its handle.
    CloseHandle(thread);
    return TRUE;
}

void uninstall(HWND dialog) {
    if (!setupEngine.runUninstall()) return;
    setupEngine.setInstallType(0, 0, kWholeList);
    EnableWindow(GetDlgItem(dialog, IDC_INSTALL), TRUE);
    EnableWindow(GetDlgItem(dialog, IDC_UNINSTALL), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_LAUNCH), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_BROWSE), TRUE);
}

// The manual lies beside the source folder: the source's last separator ends the folder it sits
// in. A source without a separator (a bare drive such as "q:") is itself the place the manual is
// looked for.
void openManual() {
    char path[1024];
    setupEngine.getSourceDir(path, sizeof path);
    char* separator = lastSeparator(path);
    char* end = separator ? separator : path + strlen(path);
    copyTextCut(end, sizeof path - static_cast<size_t>(end - path), kManualPath);
    openWithShell(path, "");
}

// A drive root comes back from the picker with its backslash, which the path line adds itself.
void browse(HWND dialog) {
    folderPicker.browseForFolder(setupEngine.installBase, MAX_PATH, 0, false);
    if (strlen(setupEngine.installBase) == 3) setupEngine.installBase[2] = '\0';
    showInstallPath(dialog);
}

}  // namespace

INT_PTR setupCommand(HWND dialog, int id) {
    switch (id) {
        case IDC_INSTALL: return installOrAbort(dialog);
        case IDC_UNINSTALL: uninstall(dialog); return TRUE;
        case IDC_LAUNCH:
            if (setupEngine.launchProduct()) closeMainDialog(dialog);
            return TRUE;
        case IDC_README: setupEngine.openReadme(); return TRUE;
        case IDC_MANUAL: openManual(); return TRUE;
        case IDC_BROWSE: browse(dialog); return TRUE;
        default: return TRUE;
    }
}

bool installRunning() { return installThreadRunning; }

namespace {

void waitForInstallThread(bool endItsBoxes) {
    // This thread owns the dialog that the install thread sends to and that owns its boxes, so
    // it goes on handling its messages while it waits.
    bool quit = false;
    WPARAM quitCode = 0;
    while (installThreadLive) {
        askCopyToStop(mainDialog);
        // The quit message ends a modal loop without an answer: the folder question is not
        // taken as Yes, and a failure box shows and ends. Posted again on every round, since the
        // copy's own loop takes the messages of the thread too, and the thread may not have
        // made its queue yet.
        if (endItsBoxes) PostThreadMessageA(installThreadId, WM_QUIT, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!installThreadLive) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kStopRequestMilliseconds, QS_ALLINPUT);
    }
    // A quit that came meanwhile is the caller's loop's to see.
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace

void stopInstallAndWait() { waitForInstallThread(false); }

void endInstallAndWait() { waitForInstallThread(true); }
