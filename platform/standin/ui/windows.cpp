// Window classes and windows of the stand-in: creation, texts, enable states and geometry.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/standin/machine.h"
#include "platform/standin/ui/desktop.h"
#include "platform/standin/ui/instances.h"

namespace standin::ui {
namespace {

// Owns every window record by handle and every registered class; erasing a map entry frees its
// Window, so a pointer from findWindow is only good until destroyWindowRecord or clearDesktop
// removes that handle.
struct Desktop {
    std::map<HWND, std::unique_ptr<Window>> windows;
    // Keyed by foldClassName, so two names that differ only in the case of single-byte letters
    // collide.
    std::map<std::string, WNDCLASSA> classes;  // by folded name
    std::vector<std::string> classNames;       // kept alive for the records' lpszClassName
    // Each new record takes this value and it then steps by 4, so the first three windows get
    // 0x10000, 0x10004 and 0x10008.
    uintptr_t nextHandle = 0x10000;
};

// Never destroyed, like the message queues: a thread still ending at exit may look a window up.
Desktop& desktop() {
    static auto* state = new Desktop;
    return *state;
}

// Class names compare without regard to the case of single-byte letters.
std::string foldClassName(const char* name) { return foldName932(name ? name : ""); }

// Messages that a control of ours answers itself.
LRESULT controlProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// A static control is marked dirty even when no event follows; the event, carrying the new text,
// goes out only while the control's parent dialog is shown.
void notifyTextChanged(Window* window) {
    if (window->kind == ControlKind::Static) window->dirty = true;
    Event event;
    if (!controlEvent(window, Event::TextChanged, event)) return;
    event.text = window->text;
    emit(event);
}

}  // namespace

// Takes no lock of its own and returns null for any handle not in the map, including one already
// destroyed.
Window* findWindow(HWND handle) {
    auto& windows = desktop().windows;
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : it->second.get();
}

// Fills the event only when the control has a parent that is shown; on false the event is left as
// it was, so top-level windows never produce events.
bool controlEvent(const Window* control, Event::Kind kind, Event& event) {
    Window* dialog = findWindow(control->parent);
    if (!dialog || !dialog->shown) return false;
    event.kind = kind;
    event.window = control->handle;
    event.id = control->id;
    return true;
}

// Registers the record before its fields are set, leaving the caller to fill kind, class, text and
// geometry while it still holds the desktop lock.
Window* createWindowRecord() {
    Desktop& state = desktop();
    auto record = std::make_unique<Window>();
    record->handle = reinterpret_cast<HWND>(state.nextHandle);
    state.nextHandle += 4;  // handles are never reused
    record->thread = std::this_thread::get_id();
    Window* window = record.get();
    state.windows[window->handle] = std::move(record);
    return window;
}

// Dialogs and child controls are left out: only parentless records of kind Window count.
std::vector<HWND> topLevelWindows() {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    std::vector<HWND> found;
    for (auto& entry : desktop().windows) {
        const Window& window = *entry.second;
        if (!window.parent && window.kind == ControlKind::Window) found.push_back(window.handle);
    }
    return found;
}

// Takes no lock and matches the thread recorded when the window was created.
std::vector<Window*> windowsOfThread(std::thread::id thread) {
    std::vector<Window*> found;
    for (auto& entry : desktop().windows) {
        if (entry.second->thread == thread) found.push_back(entry.second.get());
    }
    return found;
}

// Kind and procedures are copied under the lock and the procedure runs after it is released, so
// other threads are not held out meanwhile and a procedure that destroys this window leaves no
// stale pointer here. An unknown handle answers 0.
LRESULT callWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlKind kind;
    WNDPROC windowProc;
    DLGPROC dialogProc;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* window = findWindow(handle);
        if (!window) return 0;
        kind = window->kind;
        windowProc = window->windowProc;
        dialogProc = window->dialogProc;
    }
    if (kind == ControlKind::Dialog) {
        INT_PTR answer = dialogProc ? dialogProc(handle, message, wParam, lParam) : 0;
        // A non-zero answer is final; WM_INITDIALOG and WM_CTLCOLORSTATIC return the procedure's
        // answer even when it is 0, skipping default dialog handling.
        if (answer || message == WM_INITDIALOG || message == WM_CTLCOLORSTATIC) return answer;
        return defaultDialogProc(handle, message, wParam, lParam);
    }
    if (kind == ControlKind::Window) {
        return windowProc ? windowProc(handle, message, wParam, lParam)
                          : DefWindowProcA(handle, message, wParam, lParam);
    }
    // Every other kind is a control, answered by controlProc.
    return controlProc(handle, message, wParam, lParam);
}

// A null text is stored as empty; a top-level window is published again with its new text before
// listeners hear of the change.
void setWindowText(Window* window, const char* text) {
    window->text = text ? text : "";
    if (!window->parent) publishTopLevel(window->handle, window->className, window->text);
    notifyTextChanged(window);
}

// The window gets WM_DESTROY before its children, each child in turn before its own children; the
// child list is copied first because the recursion and the procedures run without the lock. A
// handle already gone returns at once, so a child destroyed earlier is skipped.
void destroyWindowRecord(HWND handle) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* window = findWindow(handle);
        if (!window) return;
        children = window->controls;
    }
    callWindow(handle, WM_DESTROY, 0, 0);
    for (HWND child : children) destroyWindowRecord(child);
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    withdrawTopLevel(handle);
    desktop().windows.erase(handle);
    // Erasing has freed the record; threads waiting on wake() are woken so they can see it is
    // gone.
    wake().notify_all();
}

LRESULT defaultTextProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* window = findWindow(handle);
    if (!window) return 0;
    switch (message) {
        case WM_SETTEXT: setWindowText(window, reinterpret_cast<const char*>(lParam)); return TRUE;
        // The length is in bytes of the stored code page 932 text, not in characters.
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<char*>(lParam);
            if (!out || wParam == 0) return 0;
            // Keeps room for the terminator: text "Setup" with wParam 4 copies "Set", writes '\0'
            // at index 3 and returns 3.
            size_t length = std::min(window->text.size(), static_cast<size_t>(wParam - 1));
            memcpy(out, window->text.data(), length);
            out[length] = '\0';
            return static_cast<LRESULT>(length);
        }
        default: return 0;
    }
}

namespace {

// Only the three text messages are shared with plain windows; everything else goes to
// controlMessage.
LRESULT controlProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: return defaultTextProc(handle, message, wParam, lParam);
        default: return controlMessage(handle, message, wParam, lParam);
    }
}

}  // namespace

// Passing null for found only tests whether the class exists; a null name is looked up as the
// folded empty string.
bool findClass(const char* name, WNDCLASSA* found) {
    auto& classes = desktop().classes;
    auto it = classes.find(foldClassName(name));
    if (it == classes.end()) return false;
    if (found) *found = it->second;
    return true;
}

// Sends no WM_DESTROY: records and classes are dropped outright, and every handle, child or not,
// is withdrawn from publication.
void clearDesktop() {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    for (auto& entry : desktop().windows) withdrawTopLevel(entry.first);
    desktop().windows.clear();
    desktop().classes.clear();
}

}  // namespace standin::ui

using namespace standin::ui;

// Fails with ERROR_INVALID_PARAMETER for a missing class, name or procedure, and with 1410 when
// the folded name is already registered.
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    auto& classes = desktop().classes;
    std::string folded = foldClassName(windowClass->lpszClassName);
    if (classes.count(folded)) {
        SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    desktop().classNames.emplace_back(windowClass->lpszClassName);
    WNDCLASSA kept = *windowClass;
    // The stored record points at this module's own copy of the name rather than at the caller's
    // string.
    kept.lpszClassName = desktop().classNames.back().c_str();
    classes[folded] = kept;
    // The atom follows the class count after insertion: the first class gets 0xC001, the second
    // 0xC002.
    return static_cast<ATOM>(0xC000 + classes.size());
}

// The record is built under the lock and WM_CREATE is sent after releasing it; an answer of -1
// destroys the window, WM_DESTROY included, and returns null.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu, HINSTANCE,
                            LPVOID param) {
    HWND handle;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        WNDCLASSA windowClass;
        // An integer atom in place of a class name is not looked up and fails like an unknown
        // class.
        if (!className || IS_INTRESOURCE(className) || !findClass(className, &windowClass)) {
            SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
            return nullptr;
        }
        Window* window = createWindowRecord();
        window->kind = ControlKind::Window;
        window->className = windowClass.lpszClassName;
        window->windowProc = windowClass.lpfnWndProc;
        window->text = windowName ? windowName : "";
        window->style = style;
        window->exStyle = exStyle;
        int left = x == CW_USEDEFAULT ? 0 : x;
        // Both coordinates test x: with x at CW_USEDEFAULT the window starts at 0,0 whatever y
        // holds.
        int top = x == CW_USEDEFAULT ? 0 : y;
        window->rect = RECT{left, top, left + width, top + height};
        // With WS_CHILD the parent argument is the parent and menu carries the control id, so menu
        // 101 gives id 101; otherwise parent is only the owner and the id is 0.
        window->parent = (style & WS_CHILD) ? parent : nullptr;
        window->owner = (style & WS_CHILD) ? nullptr : parent;
        window->id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<uintptr_t>(menu)) : 0;
        window->visible = (style & WS_VISIBLE) != 0;
        window->enabled = (style & WS_DISABLED) == 0;
        handle = window->handle;
        // Published before WM_CREATE, so the window can be found while its procedure still creates
        // it.
        if (!window->parent) publishTopLevel(handle, window->className, window->text);
    }
    if (callWindow(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        destroyWindowRecord(handle);
        return nullptr;
    }
    return handle;
}

// A null class or name matches anything; the class compares folded, the title exactly. Windows of
// this process are searched first, in handle order, so the earliest created match wins.
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    std::string folded = className ? foldClassName(className) : "";
    for (auto& entry : desktop().windows) {
        Window& window = *entry.second;
        if (window.parent || window.kind != ControlKind::Window) continue;
        if (className && foldClassName(window.className.c_str()) != folded) continue;
        if (windowName && window.text != windowName) continue;
        return window.handle;
    }
    if (otherProgramHasWindow(className, windowName)) return foreignWindow();
    return nullptr;
}

// Returns the previous visibility; every command except SW_HIDE makes the window visible.
BOOL WINAPI ShowWindow(HWND handle, int showCommand) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* window = findWindow(handle);
    if (!window) return FALSE;
    bool wasVisible = window->visible;
    window->visible = showCommand != SW_HIDE;
    return wasVisible;
}

// The lock is released before destroying, so WM_DESTROY procedures run unlocked.
BOOL WINAPI DestroyWindow(HWND handle) {
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        if (!findWindow(handle)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    destroyWindowRecord(handle);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    return findWindow(handle) != nullptr;
}

// Only WM_CLOSE and the text messages get default handling; every other message answers 0.
LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: return defaultTextProc(handle, message, wParam, lParam);
        default: return 0;
    }
}

// No resource is read: the handle comes from the name's low word, so IDC_ARROW (32512, 0x7F00)
// gives 0x27F00.
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name) {
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(LOWORD(name)) + 0x20000);
}

// Same scheme in a separate range: 32512 gives 0x37F00.
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name) {
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(LOWORD(name)) + 0x30000);
}

// Goes through SendMessageA so the window's own procedure sees WM_SETTEXT; TRUE is returned
// whatever the procedure answers.
BOOL WINAPI SetWindowTextA(HWND handle, LPCSTR text) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

int WINAPI GetWindowTextA(HWND handle, LPSTR text, int size) {
    // Read directly, as Windows does for windows of this process on another thread.
    return static_cast<int>(defaultTextProc(handle, WM_GETTEXT, static_cast<WPARAM>(size),
                                            reinterpret_cast<LPARAM>(text)));
}

// Returns whether the window was disabled before; a StateChanged event goes out only when the
// state actually changes and the parent dialog is shown, and is emitted after the lock is
// released.
BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
    Event event;
    BOOL wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        Window* window = findWindow(handle);
        if (!window) return FALSE;
        wasDisabled = !window->enabled;
        bool changed = window->enabled != (enable != FALSE);
        window->enabled = enable != FALSE;
        if (!changed || !controlEvent(window, Event::StateChanged, event)) return wasDisabled;
        event.enabled = window->enabled;
    }
    emit(event);
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* window = findWindow(handle);
    return window && window->enabled;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* window = findWindow(handle);
    if (!window || !rect) return FALSE;
    *rect = window->rect;
    return TRUE;
}

// The origin is always 0,0; a dialog loses a frame on each side and, in height, also the caption.
BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* window = findWindow(handle);
    if (!window || !rect) return FALSE;
    *rect =
        RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    if (window->kind == ControlKind::Dialog) {
        rect->right -= 2 * kFramePixels;
        rect->bottom -= 2 * kFramePixels + kCaptionPixels;
    }
    return TRUE;
}

// Repaint is ignored and no message is sent: only the stored rectangle changes.
BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* window = findWindow(handle);
    if (!window) return FALSE;
    window->rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

// Settings are read on every call; workArea holds left, top, right and bottom in that order.
BOOL WINAPI SystemParametersInfoA(UINT action, UINT, LPVOID data, UINT) {
    if (action != SPI_GETWORKAREA || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    standin::Settings settings = standin::readSettings();
    *static_cast<RECT*>(data) = RECT{settings.workArea[0], settings.workArea[1],
                                     settings.workArea[2], settings.workArea[3]};
    return TRUE;
}

int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The output is assumed to hold 1024 bytes; vsnprintf reports the full would-be length, so the
    // return is clamped to the 1023 bytes actually written, and an error gives 0.
    int length = vsnprintf(out, 1024, format, arguments);
    va_end(arguments);
    return length < 0 ? 0 : std::min(length, 1023);
}
