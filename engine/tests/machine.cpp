// The tests' machine: the stand-in's on Linux, the real one under Wine.
#include "engine/tests/machine.h"

#include "platform/kernel.h"
#include "platform/registry.h"

namespace testbed {

#ifndef _WIN32
// Must stay in step with programFile below: the Windows name C:\Game and the machine-root name
// drive_c/Game are the same folder.
std::string programFolder() { return "C:\\Game"; }

// Gives a machine-root name for TestMachine, not a Windows path, e.g. "VELMORANT/zom.pac" becomes
// "drive_c/Game/VELMORANT/zom.pac".
std::string programFile(std::string_view name) { return "drive_c/Game/" + std::string(name); }

DWORD attributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }
#else
namespace {

// Cleared by both the constructor and the destructor, so every test starts and ends without this
// key in HKLM.
const char kProductKeyParent[] = "SOFTWARE\\VANTRE";

// Only separators change, so a name already in Windows form comes back unchanged, e.g.
// "VELMORANT/zom.pac" becomes "VELMORANT\zom.pac".
std::string windowsPath(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// Removes depth-first: each folder's entries go before RemoveDirectoryA, which fails on a folder
// that is not empty. A path that is already gone is a no-op, so an entry removed along with its
// parent costs nothing.
void removeTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Clears read-only and other attributes first, since a read-only file or folder refuses
    // deletion.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            // Skipping "." and ".." keeps the recursion from climbing back up to the parent or
            // looping on the folder itself.
            if (name != "." && name != "..") removeTree(path + "\\" + name);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace

// Clears anything an earlier test in the same prefix left under the key, so it cannot leak into
// this one.
TestMachine::TestMachine() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProductKeyParent); }

TestMachine::~TestMachine() {
    // Unhooks first, so no box shown after the test calls its answerer.
    setMessageBoxAnswerer(nullptr);
    // Goes in reverse: a folder is recorded before anything made inside it, so its contents are
    // removed first.
    for (auto entry = made.rbegin(); entry != made.rend(); ++entry) removeTree(*entry);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProductKeyParent);
}

// Only names that begin "drive_c/" are rooted at C:\; any other name, such as "Z:\build\x", only
// has its slashes turned. For example, "drive_c/Installed/zom.pac" becomes "C:\Installed\zom.pac".
// substr clamps, so a name shorter than the prefix just fails the comparison.
std::string TestMachine::path(std::string_view name) const {
    const std::string_view driveC = "drive_c/";
    if (name.substr(0, driveC.size()) == driveC)
        return "C:\\" + windowsPath(name.substr(driveC.size()));
    return windowsPath(name);
}

void TestMachine::writeFile(std::string_view name, std::string_view content) const {
    std::string file = path(name);
    // Each folder along the path, after the drive's root, is made when missing.
    for (size_t separator = file.find('\\', 3); separator != std::string::npos;
         separator = file.find('\\', separator + 1)) {
        std::string folder = file.substr(0, separator);
        // CreateDirectoryA fails on a folder that exists, so only new folders are recorded.
        // Writing C:\A\B\f.txt when only C:\A exists records C:\A\B alone.
        if (CreateDirectoryA(folder.c_str(), nullptr)) made.push_back(folder);
    }
    // A file that existed before is not recorded, so only files this machine created are removed
    // at cleanup.
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) made.push_back(file);
    // Resets attributes so CREATE_ALWAYS can replace a read-only, hidden or system file left by an
    // earlier step.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened is left unwritten without any report.
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(handle);
}

std::string TestMachine::readFile(std::string_view name) const {
    // Shares read and write, so a file the engine still holds open can be read.
    HANDLE handle =
        CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "";
    std::string content;
    char block[65536];
    DWORD read = 0;
    // Reads 64 KiB blocks until ReadFile reports zero bytes, which is end of file. A missing file
    // and an empty file both read as "".
    while (ReadFile(handle, block, sizeof block, &read, nullptr) && read > 0)
        content.append(block, read);
    CloseHandle(handle);
    return content;
}

namespace {

// Shared by watchBoxes and setMessageBoxAnswerer; the hook stays installed only while this holds a
// callable.
MessageBoxAnswerer boxAnswerer;
// Non-null exactly while the hook is installed; it is also handed to CallNextHookEx.
HHOOK boxHook = nullptr;

// The box's style as it shows it: its buttons and its icon (a shared system icon).
UINT boxType(HWND box) {
    // Only a box with both a YES and a NO item reads as MB_YESNO; anything else reads as MB_OK.
    UINT type = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) ? MB_YESNO : MB_OK;
    const struct {
        LPCSTR icon;
        UINT style;
    } icons[] = {{IDI_HAND, MB_ICONHAND},
                 {IDI_QUESTION, MB_ICONQUESTION},
                 {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                 {IDI_ASTERISK, MB_ICONASTERISK}};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        auto shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        for (const auto& icon : icons) {
            // Checking shown keeps a child without an icon from matching. LoadIconA with a null
            // instance returns the shared handle, so comparing handles is enough.
            if (shown && shown == LoadIconA(nullptr, icon.icon)) type |= icon.style;
        }
    }
    return type;
}

// On activation of a window of class #32770 that has item 0xFFFF, reads that item's text and the
// caption, asks the answerer for a button, and posts a click on it. Posting queues the click for
// the box's own message loop.
LRESULT CALLBACK watchBoxes(int code, WPARAM wParam, LPARAM lParam) {
    auto window = reinterpret_cast<HWND>(wParam);
    // A class name longer than the buffer is cut and then fails the comparison.
    char className[16] = "";
    if (code == HCBT_ACTIVATE && boxAnswerer &&
        GetClassNameA(window, className, sizeof className) && std::string(className) == "#32770" &&
        GetDlgItem(window, 0xFFFF)) {
        char text[1024] = "", caption[256] = "";
        GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
        GetWindowTextA(window, caption, sizeof caption);
        int button = boxAnswerer(GetWindow(window, GW_OWNER), text, caption, boxType(window));
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
    }
    // Every event, answered or not, goes on to the next hook.
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

}  // namespace

// Hooks on the first non-empty answerer and unhooks on an empty one; swapping one answerer for
// another keeps the same hook. Only boxes of the calling thread are seen.
void setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    boxAnswerer = std::move(answerer);
    if (boxAnswerer && !boxHook) {
        boxHook = SetWindowsHookExA(WH_CBT, watchBoxes, nullptr, GetCurrentThreadId());
    } else if (!boxAnswerer && boxHook) {
        UnhookWindowsHookEx(boxHook);
        boxHook = nullptr;
    }
}

std::string programFolder() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    // Cuts at the last backslash, e.g. "Z:\build\tests.exe" gives "Z:\build". With no backslash,
    // npos keeps the whole path.
    return folder.substr(0, folder.rfind('\\'));
}

std::string programFile(std::string_view name) {
    return programFolder() + "\\" + windowsPath(name);
}

DWORD attributesOf(const std::string& path) {
    // Computed once. ntdll exports wine_get_version only under Wine, so GetProcAddress returns
    // null on Windows.
    static const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Only an exact ARCHIVE value is rewritten; combinations such as ARCHIVE|READONLY pass through
    // unchanged.
    return underWine && attributes == FILE_ATTRIBUTE_ARCHIVE ? FILE_ATTRIBUTE_NORMAL : attributes;
}
#endif

}  // namespace testbed
