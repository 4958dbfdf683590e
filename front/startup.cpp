// Start-up, shared by the update and setup programs: refuse a second instance, make the hidden
// main window, hand the engine the product's tables, run the program's main dialog and then the
// outer loop until the quit message.
#include "front/startup.h"

#include <cstdlib>

#include "engine/folder_picker.h"
#include "engine/setup_engine.h"
#include "engine/text.h"
#include "front/config.h"
#include "front/resources/resource.h"
#include "platform/drawing.h"
#include "setup_dialogs/setup_commands.h"

HWND hiddenWindow = nullptr;
HINSTANCE appInstance = nullptr;

namespace {
// The engine's lists and key are given back when the program ends, after WinMain returned.
const int releaseAtExit = std::atexit([] { setupEngine.release(); });

// The program's claim to run alone, held from its start until its run is over.
HANDLE instanceMutex = nullptr;

// Takes the claim: false when another program of this class holds it. Looking for the window
// and then making it are two steps that two programs started together can both pass; the named
// mutex is made and found in one step. When it cannot be made at all (no resources, or the name
// taken by an object of another kind), the program runs with the window test alone: refusing
// would leave the user no way to update, and a second program that runs is still kept out by
// the window in all but a start within the same moment.
bool claimSoleInstance() {
    char name[MAX_PATH];
    if (!formatText(name, sizeof name, "%s.instance", windowClassName)) return true;
    instanceMutex = CreateMutexA(nullptr, FALSE, name);
    if (!instanceMutex) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
    releaseSoleInstance();
    return false;
}
}  // namespace

void releaseSoleInstance() {
    if (instanceMutex) CloseHandle(instanceMutex);
    instanceMutex = nullptr;
}

// A close or the end of the session from outside never ends the program in the middle of an
// install: the install is stopped and undone first.
LRESULT CALLBACK hiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_CLOSE: stopInstallAndWait(); break;
        case WM_QUERYENDSESSION:
            // The session may end; the install goes on until it does, since another program may
            // still refuse the end.
            return TRUE;
        case WM_ENDSESSION:
            // Once this returns the system may end the process at any moment.
            if (wParam) endInstallAndWait();
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {
// Registers the class (unless a previous instance did) and makes the hidden window; null when
// either fails.
HWND makeHiddenWindow(HINSTANCE instance, HINSTANCE previous) {
    if (!previous) {
        WNDCLASSA windowClass = {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = hiddenWindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = windowClassName;
        if (!RegisterClassA(&windowClass)) return nullptr;
    }
    return CreateWindowExA(WS_EX_LEFT, windowClassName, productTitle, WS_POPUP, CW_USEDEFAULT,
                           CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
}
}  // namespace

int createHiddenWindow(HINSTANCE instance, HINSTANCE previous, int showCommand,
                       unsigned char refuseSecondInstance) {
    if (refuseSecondInstance && !claimSoleInstance()) return 0;
    HWND window = nullptr;
    if (!refuseSecondInstance || !FindWindowA(windowClassName, productTitle)) {
        window = makeHiddenWindow(instance, previous);
    }
    // Every way that ends without the window gives the claim back.
    if (!window) {
        releaseSoleInstance();
        return 0;
    }
    ShowWindow(window, showCommand);
    hiddenWindow = window;
    appInstance = instance;
    return 1;
}

int runProgram(HINSTANCE instance, HINSTANCE previous, int showCommand, int dialogId,
               DLGPROC dialogProc) {
    (void)releaseAtExit;
    if (!createHiddenWindow(instance, previous, showCommand, 1)) return 0;
    setupEngine.initialise(installList(), updateFiles, volumeLabels, hiddenWindow, nullptr,
                           makerName, productTitle, productFolder, registryKey,
                           requiredMegabytesSetting);
    setupEngine.setProgressControl(IDC_PROGRESS);
    folderPicker.init(appInstance, hiddenWindow);
    if (DialogBoxParamA(instance, MAKEINTRESOURCEA(dialogId), hiddenWindow, dialogProc, 0) == -1) {
        // No dialog was made, so nothing posts the quit message that the loop below waits for.
        releaseSoleInstance();
        return 0;
    }
    // A quit message ends the dialog whatever runs; an install under way is undone first.
    stopInstallAndWait();
    // The loop polls without waiting: every path that closes the dialog has posted the quit
    // message already.
    MSG msg;
    for (;;) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
        if (msg.message == WM_QUIT) {
            releaseSoleInstance();
            return static_cast<int>(msg.wParam);
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
