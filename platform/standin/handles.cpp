// The process's opens of files, the sharing rule between them, and the calls on file handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <utility>

#include "platform/kernel.h"
#include "platform/standin/files.h"
#include "platform/standin/host_calls.h"
#include "platform/standin/paths.h"
#include "platform/standin/power_cut.h"

namespace standin {
namespace {

// Every open of the process, handles and streams, by the handle the program holds. A record
// lives on while a call is still using it, so a handle closed meanwhile never reaches freed
// memory; its address is not reused before then.
std::mutex tableLock;
// Keyed by the OpenFile's own address, which CreateFileA hands out as the handle. Each value is a
// shared_ptr, so a call that copied it out keeps the record and its descriptor alive after the
// entry is erased.
std::unordered_map<const void*, std::shared_ptr<OpenFile>> opens;

// Windows' rule: each open's share mode must allow the other's access. An open without data
// access takes no part.
bool compatible(DWORD access, DWORD share, DWORD otherAccess, DWORD otherShare) {
    // An open with no data access, such as one that only writes attributes, conflicts with
    // nothing.
    if (!access || !otherAccess) return true;
    // Example: an existing open reads and shares only reads, and a new open asks to write. write &
    // ~FILE_SHARE_READ is nonzero, so the new open is refused. The test runs in both directions.
    return !(access & ~otherShare) && !(otherAccess & ~share);
}

// Why Windows would refuse this open of an existing file, or ERROR_SUCCESS.
DWORD refusalOf(const OpenRequest& request, const std::string& host, const struct stat& info) {
    // The checks run in order and the first refusal wins. An existing name always refuses
    // CREATE_NEW, a folder included.
    if (request.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    // A folder opened with backup semantics and OPEN_EXISTING is accepted here, before and without
    // the sharing check.
    if (S_ISDIR(info.st_mode) && request.folder && request.disposition == OPEN_EXISTING) {
        return ERROR_SUCCESS;
    }
    // Windows has files and folders only: a FIFO, socket or device under a Windows path is
    // nothing a program can open, and must never hold it waiting in the open.
    if (!S_ISREG(info.st_mode)) return ERROR_ACCESS_DENIED;
    bool overwrites =
        request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING;
    // A read-only file refuses write access and any truncation, even when only read access is
    // asked.
    if (isReadOnly(info) && ((request.access & kWriteAccess) || overwrites)) {
        return ERROR_ACCESS_DENIED;
    }
    if (request.disposition == CREATE_ALWAYS) {
        // Replacing a hidden or system file needs the request to carry those same bits. Example: a
        // hidden file replaced without HIDDEN asked is refused.
        DWORD hiding = keptAttributes(-1, host) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (hiding & ~request.attributes) return ERROR_ACCESS_DENIED;
    }
    if (!mayJoin(info.st_dev, info.st_ino, request.access, request.share)) {
        return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

// A file made or replaced gets the asked attributes and ARCHIVE, as on Windows. A host file
// system without extended attributes can still take a file that asks for nothing to be hidden.
bool giveAttributes(int fd, const std::string& host, DWORD attributes) {
    // ARCHIVE is always added. A host without extended attributes is tolerated only when neither
    // HIDDEN nor SYSTEM was asked.
    if (!setKeptAttributes(fd, host, attributes | FILE_ATTRIBUTE_ARCHIVE) &&
        (errno != ENOTSUP || (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))) {
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    // Read-only is applied through the already open descriptor, so this open keeps the write
    // access it was granted.
    return setReadOnly(fd, host, info, attributes & FILE_ATTRIBUTE_READONLY);
}

int openFlags(const OpenRequest& request, bool exists, bool overwrites) {
    // Truncation needs a writable descriptor, so an overwrite adds write access. Example:
    // CREATE_ALWAYS with read access alone opens O_RDWR | O_TRUNC.
    DWORD hostAccess = request.access | (overwrites ? kWriteAccess : 0);
    // Never blocks, whatever took the name since it was looked at; cleared once the file is seen
    // to be a regular one.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (hostAccess == (kReadAccess | kWriteAccess)) {
        flags |= O_RDWR;
    } else if (hostAccess == kWriteAccess) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    // An existing folder is opened read-only as a directory, whatever access was asked. The flags
    // built above are dropped.
    if (request.folder && exists) return O_CLOEXEC | O_NONBLOCK | O_RDONLY | O_DIRECTORY;
    if (overwrites) flags |= O_TRUNC;
    // O_EXCL makes the open fail with EEXIST if something took the name after the stat, instead of
    // opening it.
    if (!exists) flags |= O_CREAT | O_EXCL;
    if (request.append) flags |= O_APPEND;
    if (request.writeThrough) flags |= O_DSYNC;
    return flags;
}

// The open behind a handle. A stream's record is no handle, even should a stale handle carry the
// address of one.
std::shared_ptr<OpenFile> fileOf(HANDLE handle) {
    std::lock_guard<std::mutex> hold(tableLock);
    auto found = opens.find(handle);
    // This sets the last error itself, so callers only return FALSE on null.
    if (found == opens.end() || found->second->stream) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

// A SetFileTime argument that asks for a change: zero and all ones leave the time alone.
bool changes(const FILETIME* time) {
    if (!time) return false;
    uint64_t ticks = ticksOf(*time);
    // Zero and UINT64_MAX both mean no change. Any other count is applied, even one before 1970.
    return ticks != 0 && ticks != UINT64_MAX;
}

// Whether the open would change the file or make one; *always when it does so whether or not the
// file exists.
bool changesFile(const OpenRequest& request, bool* always) {
    *always = (request.access & kWriteAccess) || request.writesAttributes ||
              (request.disposition != OPEN_EXISTING && request.disposition != OPEN_ALWAYS);
    // OPEN_ALWAYS changes the file only when it must make it. It returns true with *always false,
    // so openFile refuses it on a read-only drive only once the file is found missing.
    return *always || request.disposition == OPEN_ALWAYS;
}

}  // namespace

// Name operations hold this same lock around mayJoin and isOpen, which take no lock of their own.
std::mutex& opensLock() { return tableLock; }

bool mayJoin(dev_t device, ino_t inode, DWORD access, DWORD share) {
    // Every open of the same device and inode is checked, streams included, so a stream's share
    // mode also binds.
    for (const auto& entry : opens) {
        const OpenFile& open = *entry.second;
        if (open.device == device && open.inode == inode &&
            !compatible(open.access, open.share, access, share)) {
            return false;
        }
    }
    return true;
}

bool isOpen(dev_t device, ino_t inode) {
    for (const auto& entry : opens) {
        if (entry.second->device == device && entry.second->inode == inode) return true;
    }
    return false;
}

std::shared_ptr<OpenFile> openFile(const OpenRequest& request, bool* existed, DWORD* error) {
    std::string host;
    if (!hostPathOf(request.windowsPath, host, error)) return nullptr;
    bool alwaysChanges = false;
    // onReadOnlyDrive is asked only for an open that may change the file.
    bool readOnlyDrive =
        changesFile(request, &alwaysChanges) && onReadOnlyDrive(request.windowsPath);
    if (readOnlyDrive && alwaysChanges) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // One open at a time, so that none slips between another's sharing check and its entry.
    std::lock_guard<std::mutex> hold(tableLock);
    struct stat info;
    // stat follows links, so an open through a link is judged by its target.
    bool exists = stat(host.c_str(), &info) == 0;
    // Only a missing name goes on. Any other stat failure is mapped and returned.
    if (!exists && errno != ENOENT) {
        *error = win32ErrorOf(errno, host);
        return nullptr;
    }
    // A missing file is refused for OPEN_EXISTING and TRUNCATE_EXISTING with FILE_NOT_FOUND or
    // PATH_NOT_FOUND, depending on whether its folder exists.
    if (exists) {
        *error = refusalOf(request, host, info);
        if (*error != ERROR_SUCCESS) return nullptr;
    } else if (request.disposition == OPEN_EXISTING || request.disposition == TRUNCATE_EXISTING) {
        *error = win32ErrorOf(ENOENT, host);
        return nullptr;
    } else if (readOnlyDrive) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    bool overwrites = exists && (request.disposition == CREATE_ALWAYS ||
                                 request.disposition == TRUNCATE_EXISTING);
    auto open = std::make_shared<OpenFile>();
    auto journalHold = holdJournal();
    // The content is journaled before ::open, because O_TRUNC empties the file during the open
    // itself.
    if (overwrites) journalContentOfPath(journalHold, host);
    // The process umask narrows 0666 when the file is made. From here on, every early return
    // closes the descriptor through the UniqueFd, as the local shared_ptr is dropped.
    open->fd.reset(::open(host.c_str(), openFlags(request, exists, overwrites), 0666));
    if (!open->fd.valid()) {
        *error = win32ErrorOf(errno, host);
        return nullptr;
    }
    struct stat opened;
    bool ready = fstat(open->fd.get(), &opened) == 0;
    open->folder = ready && S_ISDIR(opened.st_mode) && request.folder;
    // Something other than a regular file, or a folder not asked for, may have taken the name
    // since the stat.
    if (ready && !S_ISREG(opened.st_mode) && !open->folder) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    ready =
        ready && fcntl(open->fd.get(), F_SETFL, fcntl(open->fd.get(), F_GETFL) & ~O_NONBLOCK) == 0;
    // A file made here, or replaced by CREATE_ALWAYS, gets attributes. One kept by
    // TRUNCATE_EXISTING or OPEN_ALWAYS keeps its own.
    if (ready && (!exists || request.disposition == CREATE_ALWAYS)) {
        ready = giveAttributes(open->fd.get(), host, request.attributes);
    }
    if (!ready) {
        *error = win32ErrorOf(errno, host);
        // Only a file this call made is removed. O_EXCL made sure it was new.
        if (!exists) unlink(host.c_str());
        return nullptr;
    }
    open->hostPath = host;
    open->device = opened.st_dev;
    open->inode = opened.st_ino;
    open->access = request.access;
    open->writesAttributes = request.writesAttributes;
    open->share = request.share;
    open->stream = request.stream;
    // The key is the address that CreateFileA returns as the handle.
    opens.emplace(open.get(), open);
    if (!exists) journalCreated(journalHold, host, false);
    *existed = exists;
    return open;
}

void forgetOpen(const OpenFile* open) {
    std::lock_guard<std::mutex> hold(tableLock);
    opens.erase(open);
}

std::shared_ptr<OpenFile> openOfHandle(HANDLE handle) { return fileOf(handle); }

void handOverToStream(HANDLE handle) {
    std::lock_guard<std::mutex> hold(tableLock);
    auto found = opens.find(handle);
    // The entry is marked, not erased. fileOf and CloseHandle stop accepting the handle, while
    // mayJoin and isOpen still see the open.
    if (found != opens.end()) found->second->stream = true;
}

}  // namespace standin

using standin::fail;
using standin::fileOf;

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
    if (standin::injected("CreateFileA")) return INVALID_HANDLE_VALUE;
    // Bits in the high half are flags, and any beyond the four carried ones make the call invalid.
    // RANDOM_ACCESS and SEQUENTIAL_SCAN pass the check but are not put in the request.
    constexpr DWORD kFlags = 0xFFFF0000;  // the attributes take the low half
    constexpr DWORD kCarriedFlags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_RANDOM_ACCESS |
                                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS;
    bool truncatesWithoutWriting = creationDisposition == TRUNCATE_EXISTING &&
                                   !(desiredAccess & (GENERIC_WRITE | GENERIC_ALL));
    // The disposition range check relies on CREATE_NEW through TRUNCATE_EXISTING being consecutive
    // values.
    if ((shareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) ||
        creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING ||
        (flagsAndAttributes & kFlags & ~kCarriedFlags) || templateFile || truncatesWithoutWriting) {
        fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    standin::OpenRequest request;
    request.windowsPath = fileName;
    if (desiredAccess & (GENERIC_READ | GENERIC_ALL)) request.access |= standin::kReadAccess;
    if (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) request.access |= standin::kWriteAccess;
    // FILE_WRITE_ATTRIBUTES alone allows setting times without data access, so such an open takes
    // no part in sharing.
    request.writesAttributes =
        desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_ATTRIBUTES);
    request.share = shareMode;
    request.disposition = creationDisposition;
    request.attributes = flagsAndAttributes & (FILE_ATTRIBUTE_READONLY | standin::kKeptAttributes);
    request.writeThrough = flagsAndAttributes & FILE_FLAG_WRITE_THROUGH;
    request.folder = flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS;
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<standin::OpenFile> open = standin::openFile(request, &existed, &error);
    if (!open) {
        fail(error);
        return INVALID_HANDLE_VALUE;
    }
    if (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) {
        // For these two dispositions, success also reports whether the file was already there.
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    }
    return open.get();
}

BOOL WINAPI CloseHandle(HANDLE object) {
    // The descriptor closes with the last holder, outside the lock.
    std::shared_ptr<standin::OpenFile> closing;
    {
        std::lock_guard<std::mutex> hold(standin::tableLock);
        auto found = standin::opens.find(object);
        // A stream's entry is not closed here. The handle may instead be a thread's or a mutex's.
        if (found == standin::opens.end() || found->second->stream) {
            return standin::closeThreadHandle(object) || standin::closeMutexHandle(object)
                       ? TRUE
                       : fail(ERROR_INVALID_HANDLE);
        }
        // Moved out so that the OpenFile, and its descriptor, are destroyed only after the lock is
        // released, or later still if another call holds it.
        closing = std::move(found->second);
        standin::opens.erase(found);
    }
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
    // Zeroed first, so a failure before reading reports no bytes. A host error partway leaves the
    // count already read.
    if (bytesRead) *bytesRead = 0;
    if (!bytesRead || overlapped || (!buffer && toRead)) return fail(ERROR_INVALID_PARAMETER);
    if (standin::injected("ReadFile", ERROR_CRC)) return FALSE;
    std::shared_ptr<standin::OpenFile> open = fileOf(file);
    if (!open) return FALSE;
    if (!(open->access & standin::kReadAccess) || open->folder) return fail(ERROR_ACCESS_DENIED);
    char* into = static_cast<char*>(buffer);
    // Short reads loop until toRead is filled or the end of file is reached. An early end still
    // succeeds, with the shorter count.
    while (*bytesRead < toRead) {
        ssize_t got = standin::hostRead(open->fd.get(), into + *bytesRead, toRead - *bytesRead);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(standin::win32ErrorOf(errno));
        if (got == 0) break;
        *bytesRead += static_cast<DWORD>(got);
    }
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    if (!bytesWritten || overlapped || (!buffer && toWrite)) return fail(ERROR_INVALID_PARAMETER);
    if (standin::injected("WriteFile", ERROR_DISK_FULL)) return FALSE;
    std::shared_ptr<standin::OpenFile> open = fileOf(file);
    if (!open) return FALSE;
    if (!(open->access & standin::kWriteAccess) || open->folder) {
        return fail(ERROR_ACCESS_DENIED);
    }
    const char* from = static_cast<const char*>(buffer);
    // Loops until every byte is written. A host error partway leaves *bytesWritten at the bytes
    // written so far.
    while (*bytesWritten < toWrite) {
        ssize_t put =
            standin::hostWrite(open->fd.get(), from + *bytesWritten, toWrite - *bytesWritten);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(standin::win32ErrorOf(errno));
        *bytesWritten += static_cast<DWORD>(put);
    }
    // Runs only after a nonzero write. A writeback failure seen by the wait fails this call,
    // although all its bytes were written.
    if (toWrite > 0 && !standin::writeBehind(open->fd.get(), open->writeBehind)) {
        return fail(standin::win32ErrorOf(errno));
    }
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    if (standin::injected("GetFileSize")) return INVALID_FILE_SIZE;
    std::shared_ptr<standin::OpenFile> open = fileOf(file);
    if (!open) return INVALID_FILE_SIZE;
    struct stat info;
    if (fstat(open->fd.get(), &info) != 0) {
        fail(standin::win32ErrorOf(errno));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    // A real size whose low half equals INVALID_FILE_SIZE would look like failure, so the last
    // error is cleared to tell them apart. Example: 0x1FFFFFFFF bytes give a high half of 1 and a
    // low half of 0xFFFFFFFF, with NO_ERROR.
    if (static_cast<DWORD>(size) == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
    return static_cast<DWORD>(size);
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
    if (standin::injected("FlushFileBuffers", ERROR_DISK_FULL)) return FALSE;
    std::shared_ptr<standin::OpenFile> open = fileOf(file);
    if (!open) return FALSE;
    // A folder's handle also needs write access to be flushed.
    if (!(open->access & standin::kWriteAccess)) return fail(ERROR_ACCESS_DENIED);
    // The journal is held across the fsync. The flush is recorded only after the fsync succeeds.
    auto hold = standin::holdJournal();
    if (fsync(open->fd.get()) != 0) return fail(standin::win32ErrorOf(errno));
    // A folder is recorded by its path as opened, a file by its descriptor.
    if (open->folder) {
        standin::journalFolderFlushed(hold, open->hostPath);
    } else {
        standin::journalFileFlushed(hold, open->fd.get());
    }
    return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                        LPFILETIME lastWriteTime) {
    if (standin::injected("GetFileTime")) return FALSE;
    std::shared_ptr<standin::OpenFile> open = fileOf(file);
    if (!open) return FALSE;
    struct stat info;
    if (fstat(open->fd.get(), &info) != 0) return fail(standin::win32ErrorOf(errno));
    if (creationTime) {
        *creationTime = standin::fileTimeOf(standin::creationTicks(open->fd.get(), info));
    }
    if (lastAccessTime) *lastAccessTime = standin::fileTimeOf(standin::ticksOf(info.st_atim));
    if (lastWriteTime) *lastWriteTime = standin::fileTimeOf(standin::ticksOf(info.st_mtim));
    return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                        const FILETIME* lastWriteTime) {
    if (standin::injected("SetFileTime")) return FALSE;
    std::shared_ptr<standin::OpenFile> open = fileOf(file);
    if (!open) return FALSE;
    // The open must be allowed to write attributes, and a folder's handle is refused even then.
    if (!open->writesAttributes || open->folder) return fail(ERROR_ACCESS_DENIED);
    auto hold = standin::holdJournal();
    // The metadata is journaled before any time changes.
    standin::journalMetadata(hold, open->hostPath);
    // The creation time lives in an extended attribute and is written first, separately from the
    // other two.
    if (standin::changes(creationTime) &&
        !standin::setCreationTicks(open->fd.get(), standin::ticksOf(*creationTime))) {
        return fail(standin::win32ErrorOf(errno));
    }
    // UTIME_OMIT leaves a time untouched. Index 0 is the access time and index 1 the write time,
    // as futimens expects.
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    const FILETIME* asked[2] = {lastAccessTime, lastWriteTime};
    for (int i = 0; i < 2; ++i) {
        if (standin::changes(asked[i])) times[i] = standin::timespecOf(standin::ticksOf(*asked[i]));
    }
    if (futimens(open->fd.get(), times) != 0) return fail(standin::win32ErrorOf(errno));
    return TRUE;
}
