// The folder picker: the shell's folder-browse dialog, started at the folder a path names.
#include "engine/folder_picker.h"

#include <cstring>

#include "engine/text.h"
#include "platform/owners.h"
#include "platform/shell.h"

namespace {

const char kBrowseTitle[] = "フォルダを選択してください";
const char kInvalidFolder[] = "不正なフォルダです";
const char kAllocatorError[] = "SHGetMalloc Error";
const char kErrorCaption[] = "Error";

constexpr size_t kBrowsePathSize = 1024;

UINT browseFlagsOf(int kind) {
    switch (kind) {
        case 0: return BIF_VALIDATE;
        case 1: return BIF_VALIDATE | BIF_EDITBOX;
        case 2: return BIF_VALIDATE | BIF_EDITBOX | BIF_STATUSTEXT;
        default: return 0;
    }
}

}  // namespace

FolderPicker folderPicker;

void FolderPicker::init(HINSTANCE instance, HWND owner) {
    this->instance = instance;
    this->owner = owner;
}

int CALLBACK browseCallback(HWND browseWindow, UINT message, LPARAM, LPARAM data) {
    switch (message) {
        case BFFM_INITIALIZED: SendMessageA(browseWindow, BFFM_SETSELECTIONA, TRUE, data); return 0;
        case BFFM_VALIDATEFAILEDA:
            MessageBoxA(browseWindow, kInvalidFolder, kErrorCaption, MB_OK);
            return 1;
        default: return 0;
    }
}

bool FolderPicker::browseForFolder(char* path, int pathSize, int kind, bool trailingBackslash) {
    // The display name goes to a buffer of its own: path keeps its folder until a whole new one
    // replaces it.
    char displayName[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = kBrowseTitle;
    info.ulFlags = browseFlagsOf(kind);
    info.lpfn = browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(path);
    info.iImage = 0;
    ItemList chosen(SHBrowseForFolderA(&info));
    if (!chosen.valid()) return false;
    // The shell's allocator is the task allocator, which frees the list; without the allocator
    // the browse is refused all the same.
    ComReference<IMalloc> allocator;
    if (FAILED(SHGetMalloc(allocator.receive()))) {
        MessageBoxA(owner, kAllocatorError, kErrorCaption, MB_OK);
        return false;
    }
    char folder[kBrowsePathSize] = {};
    bool usable = SHGetPathFromIDListA(chosen.get(), folder) && folder[0] != '\0';
    size_t length = strlen(folder);
    if (usable && trailingBackslash && !endsWithSeparator(folder)) {
        usable = length + 1 < sizeof folder;
        if (usable) memcpy(folder + length++, "\\", 2);
    }
    // A folder without a file-system path, or one that does not fit, leaves path as it was.
    usable = usable && length < static_cast<size_t>(pathSize);
    if (usable) memcpy(path, folder, length + 1);
    return usable;
}
