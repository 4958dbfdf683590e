// Block copy with the cancel protocol. The copy goes into a temporary file beside the
// destination, which replaces the destination only once it holds the whole source: a full disk,
// a read error, a cancel or a killed process never leaves an installed file cut short.
#include "engine/file_copy.h"

#include <cstdio>

#include "engine/setup_engine.h"
#include "engine/text.h"
#include "platform/owners.h"

unsigned char copyBuffer[kCopyBlockSize];

namespace {

// The size of a file, both halves of it, and whether it could be read at all.
bool sizeOf(const char* path, uint64_t* size) {
    FileHandle file(
        CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(file.get(), &high);
    *size = (uint64_t{high} << 32) | low;
    return low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR;
}

// The source's size and the copy's size must agree exactly before the copy may replace anything;
// whole sizes, since a copy cut at a source's low 32 bits would agree with it in them.
bool holdsWholeSource(const char* temporary, const char* source) {
    uint64_t copied = 0, expected = 0;
    return sizeOf(temporary, &copied) && sizeOf(source, &expected) && copied == expected;
}

// The copy's data reaches the disk before its name replaces the installed file, so that a power
// cut after the replace never finds an empty or partial file under the installed name.
bool flushToDisk(const char* path) {
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    bool flushed = FlushFileBuffers(file.get());
    return file.close() && flushed;
}

// The names in one folder reach the disk: a folder's handle (backup semantics) flushed.
bool flushFolder(const char* folder) {
    FileHandle handle(CreateFileA(folder, GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) {
        DWORD error = GetLastError();
        return isNotFound(error) || error == ERROR_ACCESS_DENIED;
    }
    bool flushed = FlushFileBuffers(handle.get());
    DWORD error = GetLastError();
    return (handle.close() && flushed) ||
           (!flushed && (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED));
}

bool replaceWith(const char* temporary, const char* destination) {
    if (flushToDisk(temporary) &&
        MoveFileExA(temporary, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    deleteWhatever(temporary);
    return false;
}

// A stream on a temporary file made for this copy alone: created new and shared with nobody
// while it is written, so that two writers can never share one. Null when it cannot be made, a
// file of that name being there already included.
FILE* createTemporary(const char* temporary) {
    FileHandle file(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return nullptr;
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        file.close();
        deleteWhatever(temporary);
        return nullptr;
    }
    // The descriptor owns the handle now, and the stream the descriptor once it exists.
    file.release();
    FILE* stream = _fdopen(descriptor, "wb");
    if (!stream) {
        _close(descriptor);
        deleteWhatever(temporary);
    }
    return stream;
}

// Requested becomes Acknowledged at a block boundary; the other states go on copying.
bool acknowledgeCancel(std::atomic<CancelState>& cancelState) {
    if (cancelState != CancelState::Requested) return false;
    cancelState = CancelState::Acknowledged;
    return true;
}

}  // namespace

uint64_t fileSize(const char* path) {
    uint64_t size = 0;
    return sizeOf(path, &size) ? size : 0;
}

bool temporaryPathOf(const char* destination, char (&temporary)[MAX_PATH]) {
    return formatText(temporary, sizeof temporary, "%s%s", destination, kTemporarySuffix);
}

bool isNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool deleteWhatever(const char* path) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path) || isNotFound(GetLastError());
}

bool flushFolderChain(const char* folder) {
    char path[MAX_PATH];
    if (!formatText(path, sizeof path, "%s", folder)) return false;
    for (;;) {
        if (!flushFolder(path)) return false;
        char* separator = lastSeparator(path);
        if (!separator || separator[1] == '\0') return true;
        // A drive's root keeps its backslash.
        separator[separator == path + 2 && path[1] == ':' ? 1 : 0] = '\0';
    }
}

bool SetupEngine::copyFile(const char* destination, const char* source) {
    char temporary[MAX_PATH];
    if (!temporaryPathOf(destination, temporary)) return false;
    DWORD attributes = GetFileAttributesA(destination);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    srcFile = fopen(source, "rb");
    if (!srcFile) return false;
    dstFile = createTemporary(temporary);
    if (!dstFile) {
        fclose(srcFile);
        srcFile = nullptr;
        return false;
    }
    uint32_t countOnEntry = bytesCopied;
    bool cutOff = acknowledgeCancel(cancelState);
    bool written = true;
    while (!cutOff) {
        size_t read = fread(copyBuffer, 1, kCopyBlockSize, srcFile);
        bytesCopied += static_cast<uint32_t>(read);
        written = fwrite(copyBuffer, 1, read, dstFile) == read && written;
        if (read < kCopyBlockSize) {
            written = !ferror(srcFile) && written;
            break;
        }
        cutOff = acknowledgeCancel(cancelState);
    }
    fclose(srcFile);
    written = fclose(dstFile) == 0 && written;
    srcFile = dstFile = nullptr;

    bool whole = written && holdsWholeSource(temporary, source);
    if (cutOff || (!whole && cancelState != CancelState::None)) {
        // A cancelled copy leaves the destination as it was.
        deleteWhatever(temporary);
        return true;
    }
    if (!whole) {
        // Once more with the platform's whole-file copy, which counts as the whole source. It
        // gives the copy the source's attributes: a read-only copy could be neither flushed nor
        // deleted.
        CopyFileA(source, temporary, FALSE);
        SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
        // The running count is 32 bits and wraps, as the monitoring loop expects.
        bytesCopied = countOnEntry + static_cast<uint32_t>(fileSize(source));
        whole = holdsWholeSource(temporary, source);
    }
    if (!whole) {
        deleteWhatever(temporary);
        return false;
    }
    return replaceWith(temporary, destination);
}
