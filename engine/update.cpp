// The update: every listed file in the product folder beside the program replaces the installed
// file of the same name and gives it its times; the user learns whether all of them arrived.
#include <cstring>

#include "engine/file_copy.h"
#include "engine/message_boxes.h"
#include "engine/setup_engine.h"
#include "engine/text.h"
#include "platform/owners.h"
#include "platform/user.h"

namespace {

const char kUpdateCompleted[] = "アップデートが完了しました。";
const char kUpdateIncomplete[] =
    "%s\nをアップデートできませんでした。\nアップデートは完了していません。";

// Only a name that the system does not find is absent: a source it cannot look at is no reason
// to pass over a file the user expects to be updated.
bool absent(const char* path) {
    return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && isNotFound(GetLastError());
}

// Gives the destination the source's creation, last-access and last-write times. False when
// they could not be read or set; *unopened tells that the destination could not be opened at
// all, which ends the update there.
bool copyFileTimes(const char* destination, const char* source, bool* unopened) {
    *unopened = false;
    FileHandle from(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!from.valid()) return false;
    FileHandle to(CreateFileA(destination, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!to.valid()) {
        *unopened = true;
        return false;
    }
    FILETIME created, accessed, written;
    bool copied = GetFileTime(from.get(), &created, &accessed, &written) &&
                  SetFileTime(to.get(), &created, &accessed, &written);
    // The source first, then the destination.
    from.close();
    return to.close() && copied;
}

}  // namespace

void SetupEngine::runUpdate() {
    DWORD length = GetModuleFileNameA(nullptr, sourceDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) sourceDir[0] = '\0';
    char* separator = lastSeparator(sourceDir);
    if (separator) *separator = '\0';
    // A program path that had to be cut, or a record whose folder is not a whole full path of
    // its own, would take the files from another folder or put them into one: the update
    // refuses instead.
    if (!separator || !isInstallFolder(installDir)) {
        sourceDir[0] = '\0';
        showWarningFormatted(ownerWindow, kUpdateIncomplete, productTitle);
        return;
    }
    deleteTemporaryFiles(installDir);

    // The first file that did not arrive whole with its times; the update goes on past it, as
    // far as it can.
    const char* failedFile = nullptr;
    bool stopped = false;
    for (StringList list : {installFiles, updateFiles}) {
        for (size_t i = 0; list && list[i][0] != '\0' && !stopped; ++i) {
            char source[MAX_PATH];
            char destination[MAX_PATH];
            bool destinationFits =
                formatText(destination, sizeof destination, "%s\\%s", installDir, list[i]);
            // A name that does not fit a path in the update folder cannot be there; the installed
            // file of a missing source still has its attributes made normal.
            if (!formatText(source, sizeof source, "%s\\%s\\%s", sourceDir, productFolder,
                            list[i]) ||
                absent(source)) {
                if (destinationFits) SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
                continue;
            }
            bool updated = false;
            if (destinationFits) {
                // Cleared before the copy too, so that a read-only file receives the new content.
                SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
                bool replaced = copyFile(destination, source);
                SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
                updated = replaced && copyFileTimes(destination, source, &stopped);
            }
            if (!updated && !failedFile) failedFile = list[i];
        }
    }

    if (failedFile) {
        showWarningFormatted(ownerWindow, kUpdateIncomplete, failedFile);
        return;
    }
    showCompletion(ownerWindow, kUpdateCompleted);
}
