// The shell: special folders, the product's Start-menu shortcuts and opening files through the
// shell. COM lives for one operation on the calling thread.
#include "engine/shell.h"

#include <cstring>

#include "engine/file_copy.h"
#include "engine/setup_engine.h"
#include "engine/text.h"
#include "platform/owners.h"
#include "platform/shell.h"

namespace {

// The names of the second and third shortcuts; the first takes the product's title.
const char kReadmeLink[] = "README";
const char kUninstallLink[] = "アンインストール";

// Saves a shell link through the object's persistence interface; S_OK when it was written. The
// link stays the caller's.
HRESULT saveShortcut(IShellLinkA* link, const char* targetDir, const char* targetFile,
                     const char* linkFile) {
    // The .lnk file is written through the same object's IPersistFile interface.
    ComReference<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.receive()))))
        return E_FAIL;
    HRESULT saved = E_FAIL;
    char target[MAX_PATH];
    WCHAR wideName[MAX_PATH];
    // Save takes a wide name, so the link file's name is converted with the ANSI code page. A name
    // that does not fit in MAX_PATH wide characters fails the conversion, and nothing is written.
    if (formatText(target, sizeof target, "%s\\%s", targetDir, targetFile) &&
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, linkFile, -1, wideName, MAX_PATH) != 0) {
        // The setters' results are not checked: only Save decides the outcome.
        link->SetPath(target);
        link->SetWorkingDirectory(targetDir);
        link->SetIconLocation("", 0);
        link->SetHotkey(0);
        link->SetDescription("");
        link->SetShowCmd(SW_SHOW);
        // TRUE makes the saved file the object's current file.
        saved = persist.get()->Save(wideName, TRUE);
    }
    return saved;
}

}  // namespace

// Creation and removal both take the names from here, so they always agree. The order matches the
// program, readme and uninstaller slots.
std::array<const char*, 3> startMenuLinks(const char* productTitle) {
    return {productTitle, kReadmeLink, kUninstallLink};
}

int specialFolderPath(int csidl, char* out, int outSize) {
    char path[MAX_PATH] = {};
    // out is cleared and path zero-filled first, so a failed lookup hands back the empty text,
    // which callers also test for.
    memset(out, 0, static_cast<size_t>(outSize));
    BOOL known = SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    copyTextCut(out, static_cast<size_t>(outSize), path);
    // Returns the lookup's own result.
    return known;
}

bool SetupEngine::createShortcut(const char* linkFolder, const char* targetDir,
                                 const char* targetFile, const char* linkName) {
    char linkFile[MAX_PATH];
    // The link's file name is built before COM starts, so a path that does not fit returns before
    // any COM start.
    if (!formatText(linkFile, sizeof linkFile, "%s\\%s.lnk", linkFolder, linkName)) return false;
    // COM lives only for this method; the link object is made and saved inside it.
    ComInitialisation com;
    if (com.refused()) return false;
    ComReference<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(link.receive())))) {
        return false;
    }
    // Only S_OK counts, not any other success code.
    return saveShortcut(link.get(), targetDir, targetFile, linkFile) == S_OK;
}

bool SetupEngine::createStartMenuEntries(int kind) {
    // Cleared first, so a failure leaves no folder from an earlier call in startMenuDir.
    startMenuDir[0] = '\0';
    if (kind != 0 && kind != 1) return false;
    // Without the folder the entries would go to the root of the current drive.
    if (!specialFolderPath(kind == 0 ? CSIDL_COMMON_STARTMENU : CSIDL_COMMON_PROGRAMS, startMenuDir,
                           MAX_PATH) ||
        startMenuDir[0] == '\0') {
        return false;
    }
    char makerFolder[MAX_PATH];
    char productFolderPath[MAX_PATH];
    if (!formatText(makerFolder, sizeof makerFolder, "%s\\%s", startMenuDir, makerName) ||
        !formatText(productFolderPath, sizeof productFolderPath, "%s\\%s", makerFolder,
                    productTitle)) {
        return false;
    }
    // The results are not checked: a folder already there fails without harm, and a folder that
    // could not be made shows up as a failed save below.
    CreateDirectoryA(makerFolder, nullptr);
    CreateDirectoryA(productFolderPath, nullptr);
    std::array<const char*, 3> links = startMenuLinks(productTitle);
    // The && stops at the first failed shortcut, and those already saved stay. Example: maker "M"
    // and title "T" give <Programs>\M\T\T.lnk, README.lnk and the uninstall link.
    return createShortcut(productFolderPath, installDir, installFiles[kProgramSlot], links[0]) &&
           createShortcut(productFolderPath, installDir, installFiles[kReadmeSlot], links[1]) &&
           createShortcut(productFolderPath, installDir, installFiles[kUninstallerSlot], links[2]);
}

bool SetupEngine::removeStartMenuEntries() {
    // Always the Programs folder, the one runInstall uses with kind 1.
    if (!specialFolderPath(CSIDL_COMMON_PROGRAMS, startMenuDir, MAX_PATH) ||
        startMenuDir[0] == '\0')
        return false;
    char path[MAX_PATH];
    bool allGone = true;
    for (const char* link : startMenuLinks(productTitle)) {
        if (formatText(path, sizeof path, "%s\\%s\\%s\\%s.lnk", startMenuDir, makerName,
                       productTitle, link)) {
            // Every link is tried even after one fails, so as much as possible is removed.
            allGone = deleteWhatever(path) && allGone;
        }
    }
    if (formatText(path, sizeof path, "%s\\%s\\%s", startMenuDir, makerName, productTitle)) {
        // RemoveDirectoryA removes only an empty folder. The product folder goes once its links
        // are gone, and the maker folder only when it holds nothing else. Neither result counts.
        RemoveDirectoryA(path);
    }
    if (formatText(path, sizeof path, "%s\\%s", startMenuDir, makerName)) RemoveDirectoryA(path);
    return allGone;
}

bool SetupEngine::flushStartMenuFolders() {
    char path[MAX_PATH];
    // startMenuDir is looked up again rather than taken from an earlier call.
    return specialFolderPath(CSIDL_COMMON_PROGRAMS, startMenuDir, MAX_PATH) &&
           startMenuDir[0] != '\0' &&
           formatText(path, sizeof path, "%s\\%s\\%s", startMenuDir, makerName, productTitle) &&
           flushFolderChain(path);
}

bool openWithShell(const char* path, const char* parameters) {
    ComInitialisation com;
    // ShellExecuteA runs inside this COM initialisation.
    if (com.refused()) return false;
    // Without a long form (a file that is not there) the shell is handed the path as it is.
    char longPath[MAX_PATH];
    DWORD length = GetLongPathNameA(path, longPath, sizeof longPath);
    // GetLongPathNameA returns 0 on failure and the size needed when the buffer is too small; in
    // either case the path is passed as given.
    if (length == 0 || length >= sizeof longPath) copyTextCut(longPath, sizeof longPath, path);
    ShellExecuteA(nullptr, "open", longPath, parameters, "", SW_SHOWNORMAL);
    // ShellExecuteA's result is not checked, so a file that fails to open still returns true.
    return true;
}

bool SetupEngine::launchProduct() {
    // The product starts with the install folder as its current folder, because ShellExecuteA is
    // given an empty working folder.
    SetCurrentDirectoryA(installDir);
    char path[MAX_PATH];
    if (!formatText(path, sizeof path, "%s\\%s", installDir, installFiles[kProgramSlot]))
        return false;
    return openWithShell(path, "");
}

bool SetupEngine::openReadme() {
    char path[MAX_PATH];
    // Before an install, sourceDir already carries productFolder, so the readme is looked for in
    // the source's product folder.
    if (!formatText(path, sizeof path, "%s\\%s", installed ? installDir : sourceDir,
                    installFiles[kReadmeSlot]))
        return false;
    return openWithShell(path, "");
}
