// The main dialog's shared pieces: the install path line, the close and the centring.
#include "front/main_dialog_parts.h"

#include "engine/setup_engine.h"
#include "engine/text.h"
#include "front/config.h"
#include "front/resources/resource.h"

namespace {

const char kInstallPathFormat[] = "%s\\%s\\%s";

}  // namespace

void showInstallPath(HWND dialog) {
    char text[1024];
    formatText(text, MAX_PATH, kInstallPathFormat, setupEngine.installBase, makerName,
               productFolder);
    SetDlgItemTextA(dialog, IDC_INSTALL_PATH, text);
}

void closeMainDialog(HWND dialog) {
    EndDialog(dialog, IDCANCEL);
    PostQuitMessage(0);
}

void centreOnWorkArea(HWND dialog) {
    RECT work, window;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &window);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    // Halved by an arithmetic shift: an odd sum loses its half toward minus infinity.
    int x = (work.left + work.right - width) >> 1;
    int y = (work.top + work.bottom - height) >> 1;
    MoveWindow(dialog, x, y, width, height, TRUE);
}
