// The stand-in's file services as the handle calls, the name calls and the C streams share them.
// Only the stand-in includes this header.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel.h"
#include "platform/owners.h"

namespace standin {

// Release a handle that CreateThread or CreateMutexA gave; false when it is none.
bool closeThreadHandle(HANDLE handle);
bool closeMutexHandle(HANDLE handle);

// A host descriptor; close() is the host's answer: 0, or -1 with errno when it reports a failure
// (a late write error).
struct HostFdKind {
    using Handle = int;
    static Handle none() { return -1; }
    static int close(Handle fd) { return ::close(fd); }
    static constexpr int kNothingHeld = 0;
};
using UniqueFd = Owner<HostFdKind>;

// Linux starts writing a file's data back only when the dirty pages age or pile up, so a flush
// after a long write would wait for the whole file; Windows' cache manager writes behind the
// writer. The stand-in does the same: as an open's data is written, writeback of it starts a step
// at a time, and the writer waits for the step before the last started one to reach the disk, so
// that no more than about three steps are unwritten when the flush comes. It is a hint only: the
// flush stays the promise.
constexpr off64_t kWriteBehindStep = 4 << 20;

struct WriteBehind {
    std::mutex lock;
    off64_t started = 0;  // writeback was started below this offset...
    off64_t waited = 0;   // ...and is on the disk below this one
    bool off = false;     // the host refused it for this file
};

// Called after each write on the open, whose end the descriptor's offset tells. False with errno
// when writeback of the file's data failed: the wait that saw the failure took it from the later
// flush, so the write that led to it must report it.
bool writeBehind(int fd, WriteBehind& state);

// Access in the bits of the share mode that must allow it, so that one rule serves all three.
constexpr DWORD kReadAccess = FILE_SHARE_READ;
constexpr DWORD kWriteAccess = FILE_SHARE_WRITE;
constexpr DWORD kDeleteAccess = FILE_SHARE_DELETE;

// One open of a file by the program: a handle or a stream.
struct OpenFile {
    UniqueFd fd;
    std::string hostPath;  // as opened; a later rename leaves it behind
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;  // kReadAccess | kWriteAccess
    bool writesAttributes = false;
    DWORD share = 0;
    bool stream = false;  // a stream is no handle
    bool folder = false;  // a folder's handle, for its flush alone
    WriteBehind writeBehind;
};

struct OpenRequest {
    const char* windowsPath = nullptr;
    DWORD access = 0;
    bool writesAttributes = false;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    DWORD attributes = 0;  // READONLY, HIDDEN, SYSTEM, ARCHIVE for a file made or replaced
    bool append = false;
    bool writeThrough = false;
    bool folder = false;  // a folder may be opened (backup semantics)
    bool stream = false;
};

// Opens as CreateFileA does and enters the open in the process's table; null with *error when
// refused. *existed tells whether the file was there before.
std::shared_ptr<OpenFile> openFile(const OpenRequest& request, bool* existed, DWORD* error);
// Takes an open out of the table: its share mode binds no later open.
void forgetOpen(const OpenFile* open);
// The open behind a file handle; null (ERROR_INVALID_HANDLE) when the handle is none.
std::shared_ptr<OpenFile> openOfHandle(HANDLE handle);
// The open behind the handle becomes a stream's: the handle is gone, while the open keeps its
// place in the table until the stream closes.
void handOverToStream(HANDLE handle);

// Sets the last error and gives FALSE, for the calls' failure paths.
BOOL fail(DWORD error);
// True, with the last error set, when the machine's settings fail this call on purpose.
bool injected(const char* operation, DWORD fallback = ERROR_ACCESS_DENIED);

// The table of opens, for operations on names that must see them. The helpers below need the
// lock held.
std::mutex& opensLock();
// Whether an open with this access and share mode may join the file's current opens.
bool mayJoin(dev_t device, ino_t inode, DWORD access, DWORD share);
bool isOpen(dev_t device, ino_t inode);

// The Win32 error of a failed host call. ENOENT is ERROR_PATH_NOT_FOUND when the folder of
// hostPath is missing too; EEXIST is existsError.
DWORD win32ErrorOf(int errnoValue, const std::string& hostPath = {},
                   DWORD existsError = ERROR_FILE_EXISTS);
// The errno the C runtime gives for a Win32 error.
int errnoOf(DWORD error);

// FILETIME counts (100 ns since 1601) and host times, exact both ways.
uint64_t ticksOf(const timespec& time);
timespec timespecOf(uint64_t ticks);
uint64_t ticksOf(const FILETIME& time);
FILETIME fileTimeOf(uint64_t ticks);

// A file's creation time: the one set through SetFileTime, else the host's birth time, else its
// last write time.
uint64_t creationTicks(int fd, const struct stat& info);
// False with errno when the host file cannot keep it.
bool setCreationTicks(int fd, uint64_t ticks);

// The HIDDEN, SYSTEM and ARCHIVE attributes the host file keeps for Windows.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// Read through the descriptor when fd >= 0, else through the path.
DWORD keptAttributes(int fd, const std::string& hostPath);
// False with errno when the host file cannot keep them.
bool setKeptAttributes(int fd, const std::string& hostPath, DWORD attributes);

// Read-only is the owner's missing write permission.
bool isReadOnly(const struct stat& info);
// A host symbolic link is a Windows one, judged by what lstat tells of it: a link to a folder is
// a folder's link (RemoveDirectoryA removes it), any other one a file's (DeleteFileA deletes it).
bool isFolderLink(const std::string& hostPath, const struct stat& info);
// The Windows attributes of a host file, or of a host link itself when info is its lstat.
DWORD attributesOf(const std::string& hostPath, const struct stat& info);
// Sets or clears read-only by the write permissions.
bool setReadOnly(int fd, const std::string& hostPath, const struct stat& info, bool readOnly);

}  // namespace standin
