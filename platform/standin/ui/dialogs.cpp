// Modal dialogs from the program's templates: their controls, the dialog keyboard and the
// user's commands.
#include <algorithm>
#include <cstring>

#include "platform/standin/resources.h"
#include "platform/standin/ui/desktop.h"

namespace standin::ui {
namespace {

// Converts dialog units to pixels, rounded to the nearest: 100 horizontal units give (600 + 2) / 4
// = 150 pixels.
int pixelsX(int units) { return (units * kBaseUnitX + 2) / 4; }
// For example, 50 vertical units give (600 + 4) / 8 = 75 pixels.
int pixelsY(int units) { return (units * kBaseUnitY + 4) / 8; }

// The class name is compared without regard to case. Any button style except the two check-box
// types counts as Button, and a class not named here is Other.
ControlKind kindOf(const DialogItem& item) {
    std::string name = item.windowClass.text;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(tolower(c)); });
    if (name == "button") {
        DWORD type = item.style & BS_TYPEMASK;
        return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ? ControlKind::CheckBox
                                                              : ControlKind::Button;
    }
    if (name == "static") return ControlKind::Static;
    if (name == "msctls_progress32") return ControlKind::Progress;
    return ControlKind::Other;
}

// Emits the bar's position and top of range only while its dialog is shown; controlEvent fills in
// the kind, window and ID.
void emitProgress(Window* bar) {
    Event event;
    if (!controlEvent(bar, Event::ProgressChanged, event)) return;
    event.position = bar->position;
    event.rangeMax = bar->rangeMax;
    emit(event);
}

bool isPushButton(const Window* window) { return window && window->kind == ControlKind::Button; }

// The default push button: the one whose style says so, else IDOK.
int defaultButtonId(Window* dialog) {
    // The first default push button in template order wins. IDOK is returned even when the dialog
    // has no control with that ID.
    for (HWND handle : dialog->controls) {
        Window* control = findWindow(handle);
        if (isPushButton(control) && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return control->id;
    }
    return IDOK;
}

// Collects the enabled, visible WS_TABSTOP controls in template order, the order in which Tab
// walks them.
std::vector<Window*> tabStops(Window* dialog) {
    std::vector<Window*> stops;
    for (HWND handle : dialog->controls) {
        Window* control = findWindow(handle);
        if (control && control->enabled && control->visible && (control->style & WS_TABSTOP)) {
            stops.push_back(control);
        }
    }
    return stops;
}

}  // namespace

HWND focusedControl(Window* dialog) {
    Window* focused = findWindow(dialog->focus);
    if (focused && focused->enabled && focused->visible) return focused->handle;
    std::vector<Window*> stops = tabStops(dialog);
    return stops.empty() ? nullptr : stops.front()->handle;
}

namespace {

void sendCommand(HWND dialog, int id, HWND control) {
    // The ID goes in the low word and BN_CLICKED in the high word, with the control's handle,
    // which is null when the ID has no control.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// A press of a button or check box, as a mouse click gives it: nothing when it is disabled.
void pressControl(HWND handle) {
    HWND dialog;
    int id;
    {
        // The record is read and changed under the lock and the message sent after it is released,
        // since the dialog procedure runs through SendMessageA and the lock must not be held
        // there.
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* control = findWindow(handle);
        if (!control || !control->enabled || !control->visible) return;
        // Only an auto check box flips itself, and it does so before WM_COMMAND, so the procedure
        // reads the new state; a plain check box is left for the procedure to set.
        if (control->kind == ControlKind::CheckBox &&
            (control->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            control->checked = !control->checked;
        }
        dialog = control->parent;
        id = control->id;
    }
    sendCommand(dialog, id, handle);
}

void moveFocus(Window* dialog, int direction) {
    // Called with the lock held, from applyCommand.
    std::vector<Window*> stops = tabStops(dialog);
    if (stops.empty()) return;
    HWND from = focusedControl(dialog);
    auto current =
        std::find_if(stops.begin(), stops.end(), [&](Window* w) { return w->handle == from; });
    // When the focus is on none of the stops, the first stop takes it whatever the direction;
    // otherwise the index moves by one.
    long index = current == stops.end() ? 0 : (current - stops.begin()) + direction;
    long count = static_cast<long>(stops.size());
    // The index wraps both ways: with 3 stops, Back Tab from index 0 gives (-1 % 3 + 3) % 3 = 2,
    // the last stop.
    dialog->focus = stops[static_cast<size_t>((index % count + count) % count)]->handle;
    // LookChanged is emitted whether or not the dialog is shown.
    Event event;
    event.kind = Event::LookChanged;
    event.window = dialog->focus;
    emit(event);
}

// Carries out one command of the user on the dialog.
void applyCommand(HWND dialogHandle, const UserCommand& command) {
    // Enter and Escape set commandId and send WM_COMMAND for it directly. Click and Space leave it
    // 0 and go through pressControl, which checks the control again and flips auto check boxes.
    HWND target = nullptr;
    int commandId = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* dialog = findWindow(dialogHandle);
        if (!dialog) return;
        switch (command.kind) {
            case UserCommand::Click: {
                Window* control = controlOf(dialogHandle, command.controlId);
                // Unknown or disabled controls are reported on stderr and the click is dropped.
                if (!control) {
                    fprintf(stderr, "click %d: the dialog has no such control\n",
                            command.controlId);
                    return;
                }
                if (!control->enabled) {
                    fprintf(stderr, "click %d: the control is disabled\n", command.controlId);
                    return;
                }
                target = control->handle;
                break;
            }
            case UserCommand::KeyEnter: {
                // A focused, enabled push button answers Enter for itself. Otherwise the default
                // button's ID is used, and nothing happens when that button exists but is
                // disabled.
                Window* focused = findWindow(focusedControl(dialog));
                if (isPushButton(focused) && focused->enabled) {
                    commandId = focused->id;
                    target = focused->handle;
                } else {
                    commandId = defaultButtonId(dialog);
                    Window* button = controlOf(dialogHandle, commandId);
                    if (button && !button->enabled) return;
                    // Without such a control the command still goes out, with a null handle.
                    target = button ? button->handle : nullptr;
                }
                break;
            }
            case UserCommand::KeySpace: {
                Window* focused = findWindow(focusedControl(dialog));
                // Space does nothing when nothing is focused or the focus is on a static.
                if (!focused || focused->kind == ControlKind::Static) return;
                target = focused->handle;
                break;
            }
            case UserCommand::KeyEscape: {
                // Escape gives IDCANCEL whether that button is there and enabled or not.
                Window* cancel = controlOf(dialogHandle, IDCANCEL);
                commandId = IDCANCEL;
                target = cancel ? cancel->handle : nullptr;
                break;
            }
            case UserCommand::KeyTab:
            case UserCommand::KeyBackTab:
                moveFocus(dialog, command.kind == UserCommand::KeyTab ? 1 : -1);
                return;
            default: fprintf(stderr, "that command has no meaning for a dialog\n"); return;
        }
    }
    // Runs after the lock is released, since both paths reach the dialog procedure.
    if (commandId) {
        sendCommand(dialogHandle, commandId, target);
    } else {
        pressControl(target);
    }
}

// A user who walks away: Escape, and when a dialog without a cancel button of its own ignores
// that, its cancelling button, the last enabled push button besides the default one. A dialog
// with a cancel button that stays open refuses to close for now, and is asked again later.
void leaveDialog(HWND dialogHandle) {
    // Escape goes first; the rest runs only while the dialog is still open and has no IDCANCEL
    // control.
    applyCommand(dialogHandle, UserCommand{UserCommand::KeyEscape, 0, ""});
    HWND cancelling = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* dialog = findWindow(dialogHandle);
        if (!dialog || dialog->ended || controlOf(dialogHandle, IDCANCEL)) return;
        // Each match overwrites the one before, so the last in template order is pressed.
        for (HWND handle : dialog->controls) {
            Window* control = findWindow(handle);
            if (isPushButton(control) && control->enabled && control->id != IDCANCEL &&
                (control->style & BS_TYPEMASK) != BS_DEFPUSHBUTTON) {
                cancelling = handle;
            }
        }
    }
    if (cancelling) pressControl(cancelling);
}

bool loadTemplate(LPCSTR name, DialogTemplate& dialogTemplate, int* id) {
    Resource resource;
    // Only integer resource IDs are looked up; a string name fails before `id` is set.
    if (!IS_INTRESOURCE(name)) return false;
    *id = LOWORD(name);
    // Fails when the program has no such dialog resource or its data does not parse.
    return findProgramResource(kResourceDialog, static_cast<uint16_t>(*id), resource) &&
           parseDialogTemplate(resource.data, resource.size, dialogTemplate);
}

HWND createDialog(const DialogTemplate& dialogTemplate, int templateId, HWND owner, DLGPROC proc) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* dialog = createWindowRecord();
    dialog->kind = ControlKind::Dialog;
    dialog->className = "#32770";
    dialog->dialogProc = proc;
    dialog->templateId = templateId;
    dialog->text = dialogTemplate.caption;
    dialog->style = dialogTemplate.style;
    dialog->exStyle = dialogTemplate.exStyle;
    dialog->owner = owner;
    // The dialog is marked visible whatever its template's style says.
    dialog->visible = true;
    // Size includes frame and caption: cx 200 and cy 100 give 300 + 6 = 306 pixels wide and 150 +
    // 6 + 20 = 176 pixels high.
    int width = pixelsX(dialogTemplate.cx) + 2 * kFramePixels;
    int height = pixelsY(dialogTemplate.cy) + 2 * kFramePixels + kCaptionPixels;
    int left = pixelsX(dialogTemplate.x);
    int top = pixelsY(dialogTemplate.y);
    dialog->rect = RECT{left, top, left + width, top + height};
    dialog->unitRect =
        RECT{dialogTemplate.x, dialogTemplate.y, dialogTemplate.x + dialogTemplate.cx,
             dialogTemplate.y + dialogTemplate.cy};
    HWND dialogHandle = dialog->handle;
    std::vector<HWND> controls;
    for (const DialogItem& item : dialogTemplate.items) {
        Window* control = createWindowRecord();
        control->kind = kindOf(item);
        control->className = item.windowClass.text;
        // A title given as an ordinal leaves the control without text.
        control->text = item.title.isOrdinal ? "" : item.title.text;
        control->style = item.style;
        control->exStyle = item.exStyle;
        control->parent = dialogHandle;
        // The 16-bit ID is read as signed, so 0xFFFF becomes -1.
        control->id = static_cast<int>(static_cast<int16_t>(item.id));
        // Each control takes its visibility and enabled state from its template style bits.
        control->visible = (item.style & WS_VISIBLE) != 0;
        control->enabled = (item.style & WS_DISABLED) == 0;
        control->unitRect = RECT{item.x, item.y, item.x + item.cx, item.y + item.cy};
        // Controls are placed inside the frame and below the caption, at left + 3 and top + 3 + 20
        // pixels from the dialog's corner.
        int x = left + kFramePixels + pixelsX(item.x);
        int y = top + kFramePixels + kCaptionPixels + pixelsY(item.y);
        control->rect = RECT{x, y, x + pixelsX(item.cx), y + pixelsY(item.cy)};
        // Statics start dirty, so the first WM_PAINT after the dialog is shown paints them.
        control->dirty = control->kind == ControlKind::Static;
        controls.push_back(control->handle);
    }
    // The dialog's record is looked up again by handle to store its control list.
    findWindow(dialogHandle)->controls = controls;
    return dialogHandle;
}

}  // namespace

// The first control with the ID wins; a missing dialog gives null.
Window* controlOf(HWND dialog, int id) {
    Window* window = findWindow(dialog);
    if (!window) return nullptr;
    for (HWND handle : window->controls) {
        Window* control = findWindow(handle);
        if (control && control->id == id) return control;
    }
    return nullptr;
}

LRESULT defaultDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: return defaultTextProc(dialog, message, wParam, lParam);
        // WM_CLOSE becomes the IDCANCEL command, sent with a null handle when no such button
        // exists.
        case WM_CLOSE: sendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL)); return 0;
        case WM_PAINT: paintDirtyStatics(dialog); return 0;
        case DM_GETDEFID: {
            std::lock_guard<std::recursive_mutex> hold(desktopLock());
            Window* window = findWindow(dialog);
            // Reports a default ID with DC_HASDEFID even when it falls back to IDOK.
            return window ? MAKELPARAM(defaultButtonId(window), DC_HASDEFID) : 0;
        }
        default: return 0;
    }
}

LRESULT controlMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // BM_CLICK is handled before the lock is taken, because pressControl sends WM_COMMAND, which
    // must run without the lock.
    if (message == BM_CLICK) {
        pressControl(handle);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* control = findWindow(handle);
    if (!control) return 0;
    switch (message) {
        case BM_GETCHECK: return control->checked ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK: {
            // Any value but BST_CHECKED, BST_INDETERMINATE included, clears the check. LookChanged
            // is emitted only when the state actually changes.
            bool checked = wParam == BST_CHECKED;
            if (control->checked != checked) {
                control->checked = checked;
                Event event;
                event.kind = Event::LookChanged;
                event.window = handle;
                emit(event);
            }
            return 0;
        }
        default: break;
    }
    // Controls other than progress bars answer 0 to every other message.
    if (control->kind != ControlKind::Progress) return 0;
    // `previous` is what the call returns: the old position, unless a case below replaces it.
    int previous = control->position;
    switch (message) {
        case PBM_SETRANGE:
            control->rangeMin = LOWORD(lParam);
            control->rangeMax = HIWORD(lParam);
            previous = MAKELPARAM(control->rangeMin, control->rangeMax);
            break;
        case PBM_SETRANGE32:
            control->rangeMin = static_cast<int>(wParam);
            control->rangeMax = static_cast<int>(lParam);
            break;
        case PBM_SETPOS: control->position = static_cast<int>(wParam); break;
        case PBM_DELTAPOS: control->position += static_cast<int>(wParam); break;
        case PBM_SETSTEP:
            // PBM_SETSTEP returns the old step and sends no progress event.
            previous = control->step;
            control->step = static_cast<int>(wParam);
            break;
        case PBM_STEPIT:
            // Past the top of the range the bar starts again from the bottom.
            control->position += control->step;
            // With a range of 0 to 100, position 95 and step 10, the sum 105 starts again at 0 + 5
            // = 5.
            if (control->position > control->rangeMax) {
                control->position = control->rangeMin + (control->position - control->rangeMax);
            }
            break;
        case PBM_GETPOS: return control->position;
        default: return 0;
    }
    // The upper bound is never below the lower one, as std::clamp requires; a range of 50 to 10
    // pins the position at 50.
    control->position = std::clamp(control->position, control->rangeMin,
                                   std::max(control->rangeMin, control->rangeMax));
    // Every change except the step emits the new position, provided the dialog is shown.
    if (message != PBM_SETSTEP) emitProgress(control);
    return previous;
}

void paintDirtyStatics(HWND dialogHandle) {
    std::vector<HWND> dirty;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* dialog = findWindow(dialogHandle);
        // A dialog not yet shown keeps its statics dirty for a later paint.
        if (!dialog || !dialog->shown) return;
        for (HWND handle : dialog->controls) {
            Window* control = findWindow(handle);
            if (control && control->dirty) {
                // Flags are cleared under the lock and painting happens after it is released,
                // since paintStatic sends WM_CTLCOLORSTATIC to the dialog procedure.
                control->dirty = false;
                dirty.push_back(handle);
            }
        }
    }
    for (HWND handle : dirty) paintStatic(dialogHandle, handle);
}

}  // namespace standin::ui

using namespace standin::ui;

INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                               LPARAM initParam) {
    standin::DialogTemplate dialogTemplate;
    int templateId = 0;
    // A missing or unparsable template returns -1.
    if (!loadTemplate(templateName, dialogTemplate, &templateId)) {
        SetLastError(1812);  // ERROR_RESOURCE_DATA_NOT_FOUND
        return -1;
    }
    HWND dialog = createDialog(dialogTemplate, templateId, owner, dialogProc);
    HWND firstStop = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        // The first tab stop is offered to WM_INITDIALOG as its wParam.
        std::vector<Window*> stops = tabStops(findWindow(dialog));
        if (!stops.empty()) firstStop = stops.front()->handle;
    }
    bool setFocus =
        callWindow(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), initParam) != 0;
    Event shown;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* window = findWindow(dialog);
        // A dialog destroyed during WM_INITDIALOG returns -1.
        if (!window) return -1;
        if (setFocus) window->focus = firstStop;
        // A dialog ended during WM_INITDIALOG is never shown and emits no DialogShown. Its loop
        // ends at once, since `ended` is already true.
        if (!window->ended) {
            window->shown = true;
            shown.kind = Event::DialogShown;
            shown.window = dialog;
            shown.id = templateId;
            shown.caption = window->text;
        }
    }
    Modal modal;
    modal.kind = Modal::Dialog;
    modal.dialog = dialog;
    // The loop ends once EndDialog marks the dialog or its record is gone.
    auto ended = [dialog] {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* window = findWindow(dialog);
        return !window || window->ended;
    };
    runModal(
        modal,
        [&] {
            if (shown.window) emit(shown);
        },
        ended, [dialog](const UserCommand& command) { applyCommand(dialog, command); },
        [dialog] { leaveDialog(dialog); });
    INT_PTR result = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* window = findWindow(dialog);
        // A dialog destroyed while its loop ran returns 0 and emits no DialogClosed.
        if (!window) return 0;
        result = window->result;
        // Marked not shown before DialogClosed, so controlEvent tells the front end nothing more
        // about its controls.
        window->shown = false;
    }
    Event closed;
    closed.kind = Event::DialogClosed;
    closed.window = dialog;
    closed.id = templateId;
    closed.result = result;
    emit(closed);
    // The record goes only after the close has been told; destroyWindowRecord sends WM_DESTROY.
    destroyWindowRecord(dialog);
    return result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* window = findWindow(dialog);
    // Handles that are not dialogs fail with ERROR_INVALID_HANDLE.
    if (!window || window->kind != ControlKind::Dialog) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only marks the dialog; the loop in DialogBoxParamA notices after the wake, and the record
    // stays until that loop returns.
    window->ended = true;
    window->result = result;
    wake().notify_all();
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int controlId) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* control = controlOf(dialog, controlId);
    return control ? control->handle : nullptr;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text) {
    HWND control = GetDlgItem(dialog, controlId);
    return control ? SetWindowTextA(control, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int controlId, LPSTR text, int size) {
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) {
        // A missing control still leaves an empty string in any buffer of at least one byte.
        if (text && size > 0) text[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, text, size));
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int controlId, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
    HWND control = GetDlgItem(dialog, controlId);
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int controlId, UINT check) {
    // controlMessage answers BM_SETCHECK with 0, and so does SendDlgItemMessageA for a missing
    // control, so the second test is what tells the two apart.
    return SendDlgItemMessageA(dialog, controlId, BM_SETCHECK, check, 0) == 0 &&
           GetDlgItem(dialog, controlId) != nullptr;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int controlId) {
    // A missing control gives 0, the same value as BST_UNCHECKED.
    return static_cast<UINT>(SendDlgItemMessageA(dialog, controlId, BM_GETCHECK, 0, 0));
}
