// Install and uninstall: the free-space check, the install folder, the background copy, the
// install record and the Start-menu entries, and their undoing.
#include <cstring>

#include "engine/message_boxes.h"
#include "engine/file_copy.h"
#include "engine/setup_engine.h"
#include "engine/text.h"
#include "platform/user.h"

namespace {

const char kNotEnoughSpace[] =
    "%s ドライブの空き容量が足りません。\n今現在のドライブの容量は %dMです。\nインストールするには "
    "約%dMの容量が必要です。";
const char kFolderNotMade[] = "%s フォルダを作成できませんでした。";
const char kInstallCompleted[] = "インストールが完了しました。";
const char kCreateFolder[] = "%s\nフォルダを作成します。\nよろしいですか？";
const char kUninstallQuestion[] = "%s のアンインストールを開始します。\n開始してもよろしいですか？";
const char kUninstallCompleted[] = "アンインストールが完了しました。";
const char kUninstallFailed[] =
    "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストールを行ってください。";
const char kFileNotInstalled[] =
    "%s\nをインストールできませんでした。\nインストールは完了していません。";
const char kWritingRecord[] = "レジストリにゲーム情報を書き込んでいます。";
const char kMakingStartMenu[] = "スタートメニューに登録しています。";

// Deletes dir\<name><suffix> for every name of the list, whatever its attributes. False when one
// of them is still there.
bool deleteListedFiles(StringList list, const char* dir, const char* suffix) {
    bool allGone = true;
    for (size_t i = 0; list && list[i][0] != '\0'; ++i) {
        char path[MAX_PATH] = {};
        if (!formatText(path, sizeof path, "%s\\%s%s", dir, list[i], suffix)) continue;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(path, &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
        } else if (isNotFound(GetLastError())) {
            continue;
        }
        // A search that failed otherwise tells nothing: the deletion itself finds out.
        allGone = deleteWhatever(path) && allGone;
    }
    return allGone;
}

}  // namespace

bool SetupEngine::deleteInstalledFiles(const char* dir) {
    // Names joined to anything less than a whole folder of its own would reach files elsewhere.
    if (!isInstallFolder(dir)) return false;
    bool installedGone = deleteListedFiles(installFiles, dir, "");
    installedGone = deleteListedFiles(updateFiles, dir, "") && installedGone;
    deleteTemporaryFiles(dir);
    return installedGone;
}

void SetupEngine::deleteTemporaryFiles(const char* dir) {
    if (!isInstallFolder(dir)) return;
    deleteListedFiles(installFiles, dir, kTemporarySuffix);
    deleteListedFiles(updateFiles, dir, kTemporarySuffix);
}

bool SetupEngine::ensureFolder(const char* path) {
    return SetCurrentDirectoryA(path) || CreateDirectoryA(path, nullptr);
}

bool SetupEngine::createFolderPath(const char* path) {
    if (!SetCurrentDirectoryA(path)) {
        // Only Yes makes the folder: a box that the quit message ended has no answer.
        if (askFormatted(ownerWindow, kCreateFolder, path) != IDYES) return false;
    }
    // Every folder on the way, each prefix with its closing backslash; the second byte of a
    // double-byte character is never taken for one.
    size_t length = strlen(path);
    if (length >= MAX_PATH) return false;
    for (size_t i = 0; i < length; ++i) {
        if (isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < length) {
            ++i;
            continue;
        }
        if (path[i] != '\\') continue;
        char prefix[MAX_PATH] = {};
        memcpy(prefix, path, i + 1);
        if (!ensureFolder(prefix)) return false;
    }
    return ensureFolder(path);
}

uint32_t SetupEngine::freeDiskMegabytes(const char* dir) {
    // A folder not made yet has the free space of the nearest folder above it that is there: the
    // volume it will be made on. Any other failure finds no space: the install then refuses
    // rather than guesses.
    char folder[MAX_PATH];
    if (!formatText(folder, sizeof folder, "%s", dir)) return 0;
    ULARGE_INTEGER available{}, total{}, free{};
    while (!GetDiskFreeSpaceExA(folder, &available, &total, &free)) {
        char* separator = lastSeparator(folder);
        if (!isNotFound(GetLastError()) || !separator || separator[1] == '\0') return 0;
        // A drive's root keeps its backslash.
        separator[separator == folder + 2 && folder[1] == ':' ? 1 : 0] = '\0';
    }
    return static_cast<uint32_t>(free.QuadPart >> 20);
}

bool SetupEngine::runInstall() {
    if (endsWithSeparator(installBase)) installBase[strlen(installBase) - 1] = '\0';
    if (!formatText(installDir, sizeof installDir, "%s\\%s\\%s", installBase, makerName,
                    productFolder)) {
        showWarningFormatted(ownerWindow, kFolderNotMade, installBase);
        return false;
    }
    freeMegabytes = freeDiskMegabytes(installBase);
    if (requiredMegabytes > freeMegabytes) {
        char drive[4] = {};
        memcpy(drive, installDir, 3);
        showWarningFormatted(ownerWindow, kNotEnoughSpace, drive, static_cast<int>(freeMegabytes),
                             static_cast<int>(requiredMegabytes));
        return false;
    }
    if (!createFolderPath(installDir)) {
        showWarningFormatted(ownerWindow, kFolderNotMade, installDir);
        return false;
    }
    deleteTemporaryFiles(installDir);
    if (!copyInBackground()) {
        deleteInstalledFiles(installDir);
        if (failedEntry >= 0) {
            showWarningFormatted(ownerWindow, kFileNotInstalled, installFiles[failedEntry]);
        }
        return false;
    }
    showStatus(kWritingRecord);
    // The record says the files are there: their names, and the folders made for them, reach
    // the disk first.
    if (!flushFolderChain(installDir) || !writeInstallRecord()) {
        deleteInstalledFiles(installDir);
        deleteInstallRecord(recordKey);
        return false;
    }
    showStatus(kMakingStartMenu);
    // The files and the record are whole: they stay, and the uninstall can take them away with
    // whatever entries were made.
    if (!createStartMenuEntries(1)) return false;
    showStatus(kInstallCompleted);
    showCompletion(ownerWindow, kInstallCompleted);
    showStatus("");
    installed = 1;
    return true;
}

bool SetupEngine::runUninstall() {
    // Only Yes uninstalls: a box that the quit message ended has no answer.
    if (askFormatted(ownerWindow, kUninstallQuestion, productTitle) != IDYES) return false;
    // The record goes last, and only once nothing of the product is left, so that the setup
    // offers the uninstall again for whatever could not go. A record that is not there counts as
    // deleted. A record whose folder is not one of its own deletes nothing at all.
    bool removed = isInstallFolder(installDir);
    if (removed) {
        removed = deleteInstalledFiles(installDir);
        removed = removeStartMenuEntries() && removed;
        // The deletions reach the disk before the record goes, so that no power cut finds the
        // files back and the record gone.
        removed = removed && flushFolderChain(installDir) && flushStartMenuFolders() &&
                  deleteInstallRecord(recordKey);
    }
    if (!removed) {
        showWarning(ownerWindow, kUninstallFailed);
        return false;
    }
    showCompletion(ownerWindow, kUninstallCompleted);
    installed = 0;
    return true;
}
