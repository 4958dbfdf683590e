// Fonts, colours and device contexts of the stand-in, enough for statics to be painted: what a
// dialog chooses in WM_CTLCOLORSTATIC is kept with the static for the front end to show.
#include <map>

#include "platform/standin/ui/desktop.h"

namespace standin::ui {
namespace {

// One record per drawing handle. Stock objects are left out of liveGdiObjects and cannot be
// deleted. Only a font changes what a context has selected, and only its weight is read back.
struct GdiObject {
    bool stock = false;
    bool font = false;
    int weight = FW_NORMAL;
};

// Starts as black text on an opaque white background. paintStatic makes a fresh context for each
// paint, so a handler that sets nothing leaves these values in the look.
struct DeviceContext {
    HGDIOBJ font = nullptr;
    COLORREF textColor = 0;
    COLORREF backgroundColor = 0xFFFFFF;
    int backgroundMode = OPAQUE;
};

struct Gdi {
    std::map<HGDIOBJ, GdiObject> objects;
    std::map<HDC, DeviceContext> contexts;
    // Created handles begin at 0x40000 and step by 4. Stock handles are 0x30000 + index * 4, so
    // indexes 0..19 give 0x30000..0x3004C, below every created handle.
    uintptr_t next = 0x40000;
};

Gdi& gdi() {
    static Gdi state;
    return state;
}

// Guards every use of gdi(). It is not recursive, so code that holds it must call no function that
// takes it again.
std::mutex gdiLock;

// The caller must hold gdiLock. Handles only grow and are never reused, even after DeleteObject.
template <typename Handle>
Handle newHandle() {
    Handle handle = reinterpret_cast<Handle>(gdi().next);
    gdi().next += 4;
    return handle;
}

}  // namespace

void paintStatic(HWND dialog, HWND control) {
    HDC dc;
    {
        std::lock_guard<std::mutex> hold(gdiLock);
        // The context lives only for this one paint and is erased below.
        dc = newHandle<HDC>();
        gdi().contexts[dc] = DeviceContext{};
    }
    // gdiLock is released first because the dialog's handler calls SetTextColor, SelectObject and
    // the like on this dc, and each of them takes gdiLock.
    LRESULT answer = SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(control));
    StaticLook appearance;
    {
        std::lock_guard<std::mutex> hold(gdiLock);
        DeviceContext& context = gdi().contexts[dc];
        auto font = gdi().objects.find(context.font);
        appearance.painted = true;
        // Bold only when the selected handle is a known font of weight FW_BOLD or more. With no
        // font selected, or with a stock object, the handle is either not found or keeps
        // FW_NORMAL.
        appearance.bold = font != gdi().objects.end() && font->second.weight >= FW_BOLD;
        appearance.textColor = context.textColor;
        appearance.backgroundColor = context.backgroundColor;
        appearance.backgroundMode = context.backgroundMode;
        appearance.answer = answer;
        // Once the context is gone, its selected font no longer blocks DeleteObject.
        gdi().contexts.erase(dc);
    }
    // Taken only after gdiLock is released. If the control has gone by now, the look is dropped.
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    if (Window* window = findWindow(control)) window->appearance = appearance;
}

size_t liveGdiObjects() {
    std::lock_guard<std::mutex> hold(gdiLock);
    size_t count = 0;
    // A stock object counts 0 and any other object counts 1.
    for (auto& entry : gdi().objects) count += entry.second.stock ? 0 : 1;
    return count;
}

}  // namespace standin::ui

using namespace standin::ui;

// Only the weight is kept. Every other argument is ignored.
HFONT WINAPI CreateFontA(int, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                         DWORD, DWORD, LPCSTR) {
    std::lock_guard<std::mutex> hold(gdiLock);
    HFONT font = newHandle<HFONT>();
    GdiObject object;
    object.font = true;
    object.weight = weight;
    gdi().objects[reinterpret_cast<HGDIOBJ>(font)] = object;
    return font;
}

// Indexes outside 0..19 give null. The same index always gives the same handle, and its entry is
// made on the first call.
HGDIOBJ WINAPI GetStockObject(int index) {
    if (index < 0 || index > 19) return nullptr;
    std::lock_guard<std::mutex> hold(gdiLock);
    auto handle = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x30000 + index * 4));
    GdiObject& object = gdi().objects[handle];
    object.stock = true;
    return handle;
}

// Null when the dc or the object is unknown. Any object that is not a font is returned as it is,
// and the context is left unchanged.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::mutex> hold(gdiLock);
    auto context = gdi().contexts.find(dc);
    auto found = gdi().objects.find(object);
    if (context == gdi().contexts.end() || found == gdi().objects.end()) return nullptr;
    if (!found->second.font) return object;
    HGDIOBJ previous = context->second.font;
    context->second.font = object;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> hold(gdiLock);
    auto found = gdi().objects.find(object);
    // Unknown or stock objects are refused. So is a font still selected in any live context.
    if (found == gdi().objects.end() || found->second.stock) return FALSE;
    for (auto& context : gdi().contexts) {
        if (context.second.font == object) return FALSE;
    }
    gdi().objects.erase(found);
    return TRUE;
}

// Each setter returns the old value. An unknown dc gives CLR_INVALID here, and 0 from SetBkMode.
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    std::lock_guard<std::mutex> hold(gdiLock);
    auto context = gdi().contexts.find(dc);
    if (context == gdi().contexts.end()) return CLR_INVALID;
    COLORREF previous = context->second.textColor;
    context->second.textColor = color;
    return previous;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
    std::lock_guard<std::mutex> hold(gdiLock);
    auto context = gdi().contexts.find(dc);
    if (context == gdi().contexts.end()) return CLR_INVALID;
    COLORREF previous = context->second.backgroundColor;
    context->second.backgroundColor = color;
    return previous;
}

int WINAPI SetBkMode(HDC dc, int mode) {
    std::lock_guard<std::mutex> hold(gdiLock);
    auto context = gdi().contexts.find(dc);
    if (context == gdi().contexts.end()) return 0;
    int previous = context->second.backgroundMode;
    context->second.backgroundMode = mode;
    return previous;
}
