// What the stand-in's file calls share: errors, times and the attributes a host file keeps for
// Windows in its extended attributes.
#include "platform/standin/files.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/standin/host_calls.h"
#include "platform/standin/machine.h"

namespace standin {
namespace {

// Both names sit in the user namespace of extended attributes. Each value is kept as decimal text,
// so readNumber and writeNumber serve both.
const char kCreationName[] = "user.windows.creation";
const char kAttributesName[] = "user.windows.attributes";

// A FILETIME tick is 100 ns, so one second is ten million ticks.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// Tells whether the folder part of hostPath is an existing folder, following links. A path without
// a slash has no folder part to miss and counts as found. "/a" checks "/", and "/data/a/b.txt"
// checks "/data/a".
bool folderExists(const std::string& hostPath) {
    size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return true;
    std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A number kept in an extended attribute: false when there is none or it cannot be read.
bool readNumber(int fd, const std::string& hostPath, const char* name, uint64_t* value) {
    // At most 31 bytes are read, so the terminator always fits. A longer value makes the read fail
    // instead of being cut short.
    char text[32];
    // A descriptor of zero or more is read through. Only a negative one falls back to the path.
    ssize_t length = fd >= 0 ? fgetxattr(fd, name, text, sizeof text - 1)
                             : getxattr(hostPath.c_str(), name, text, sizeof text - 1);
    // A missing attribute, a value too long for the buffer and an empty value all end here
    // quietly, as no number.
    if (length <= 0) return false;
    text[length] = '\0';
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = strtoull(text, &end, 10);
    // The whole text must be digits. Trailing bytes, no digits at all, or a value past the
    // unsigned range are reported as damage and treated as absent.
    if (errno != 0 || *end != '\0' || end == text) {
        reportProblem(std::string("damaged ") + name + " on " +
                      (hostPath.empty() ? "an open file" : hostPath) + ": \"" + text + "\"");
        return false;
    }
    *value = parsed;
    return true;
}

bool writeNumber(int fd, const std::string& hostPath, const char* name, uint64_t value) {
    // The value is stored as decimal text without a terminator. Flags of zero create the attribute
    // or replace an existing one.
    std::string text = std::to_string(value);
    return (fd >= 0 ? fsetxattr(fd, name, text.data(), text.size(), 0)
                    : setxattr(hostPath.c_str(), name, text.data(), text.size(), 0)) == 0;
}

// The host cannot write this file behind (a pipe, a file system or kernel without the call).
bool refusesWriteBehind(int errnoValue) {
    // Only the wait's failure is judged by this. These four errnos turn write-behind off, while
    // any other errno is a real writeback failure for the caller.
    return errnoValue == EINVAL || errnoValue == ESPIPE || errnoValue == ENOSYS ||
           errnoValue == EOPNOTSUPP;
}

}  // namespace

// Example with the 4 MiB step and both offsets at zero. A write ending at 3 MiB does nothing. One
// ending at 5 MiB starts writeback of [0, 5 MiB) and sets started to 5 MiB, with nothing to wait
// for yet. One ending at 10 MiB starts [5, 10 MiB), then waits for [0, 1 MiB) and leaves waited at
// 1 MiB.
bool writeBehind(int fd, WriteBehind& state) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.off) return true;
    off64_t end = lseek64(fd, 0, SEEK_CUR);  // -1 where the descriptor has no offset
    // An offset of -1 is always below the threshold, so a descriptor without one never starts
    // writeback.
    if (end < state.started + kWriteBehindStep) return true;
    // Starting writeback reports no failure of it, which the flush still sees.
    if (hostStartWriteback(fd, state.started, end - state.started) != 0) {
        // Any failure to start only turns write-behind off for this file. The write itself still
        // succeeds.
        state.off = true;
        return true;
    }
    // The wait stops one step below where the previous round of writeback ended.
    off64_t waitTo = state.started - kWriteBehindStep;
    state.started = end;
    // The first rounds, with waitTo still at or below zero, have nothing to wait for.
    if (waitTo <= state.waited) return true;
    if (hostWaitWriteback(fd, state.waited, waitTo - state.waited) != 0) {
        if (!refusesWriteBehind(errno)) return false;
        state.off = true;
        return true;
    }
    state.waited = waitTo;
    return true;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool injected(const char* operation, DWORD fallback) {
    uint32_t error = 0;
    // fail always gives FALSE, so this is true exactly when a failure is injected, with the
    // injected error already set as the last error.
    return injectedFailure(operation, fallback, &error) && !fail(error);
}

DWORD win32ErrorOf(int errnoValue, const std::string& hostPath, DWORD existsError) {
    switch (errnoValue) {
        case 0: return ERROR_SUCCESS;
        case ENOENT:
            // An empty hostPath has no folder to check, so the file itself is taken as missing.
            return hostPath.empty() || folderExists(hostPath) ? ERROR_FILE_NOT_FOUND
                                                              : ERROR_PATH_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return existsError;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EFBIG: return ERROR_FILE_TOO_LARGE;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EBUSY: return ERROR_BUSY;
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case ENOTSUP: return ERROR_NOT_SUPPORTED;
        default: return ERROR_GEN_FAILURE;  // EIO and what has no nearer meaning
    }
}

// This is not the inverse of win32ErrorOf. ERROR_SHARING_VIOLATION and ERROR_WRITE_PROTECT both
// give EACCES, and ERROR_FILENAME_EXCED_RANGE gives ENOENT.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL: return ENOSPC;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        default: return EIO;
    }
}

uint64_t ticksOf(const timespec& time) {
    // Digits below 100 ns are dropped by the division. Example: tv_sec 0 and tv_nsec 0 give
    // 116444736000000000 ticks.
    int64_t ticks = (static_cast<int64_t>(time.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond +
                    time.tv_nsec / 100;
    // A time before 1601 gives a negative count and is clamped to zero.
    return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

timespec timespecOf(uint64_t ticks) {
    timespec time{};
    // Zero ticks gives tv_sec -11644473600. The remainder of ticks, times 100, stays below one
    // second of nanoseconds.
    time.tv_sec =
        static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
    time.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
    return time;
}

uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME fileTimeOf(uint64_t ticks) {
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

uint64_t creationTicks(int fd, const struct stat& info) {
    uint64_t ticks = 0;
    if (readNumber(fd, {}, kCreationName, &ticks)) return ticks;
    struct statx birth;
    // The birth time counts only when the mask says the host file system filled it in.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME)) {
        return ticksOf(timespec{birth.stx_btime.tv_sec, birth.stx_btime.tv_nsec});
    }
    return ticksOf(info.st_mtim);
}

bool setCreationTicks(int fd, uint64_t ticks) { return writeNumber(fd, {}, kCreationName, ticks); }

DWORD keptAttributes(int fd, const std::string& hostPath) {
    uint64_t attributes = 0;
    if (!readNumber(fd, hostPath, kAttributesName, &attributes)) return 0;
    // Bits other than the kept ones are dropped even when the stored number holds them. A missing
    // or unreadable attribute gives 0.
    return static_cast<DWORD>(attributes) & kKeptAttributes;
}

bool setKeptAttributes(int fd, const std::string& hostPath, DWORD attributes) {
    attributes &= kKeptAttributes;
    // An empty set is stored as the attribute's absence, not as the text 0.
    if (attributes) return writeNumber(fd, hostPath, kAttributesName, attributes);
    int removed = fd >= 0 ? fremovexattr(fd, kAttributesName)
                          : removexattr(hostPath.c_str(), kAttributesName);
    // A file that never kept any, or cannot keep any, holds none already.
    return removed == 0 || errno == ENODATA || errno == ENOTSUP;
}

bool isReadOnly(const struct stat& info) { return !(info.st_mode & S_IWUSR); }

bool isFolderLink(const std::string& hostPath, const struct stat& info) {
    struct stat target;
    return S_ISLNK(info.st_mode) && stat(hostPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

DWORD attributesOf(const std::string& hostPath, const struct stat& info) {
    // A link keeps no attributes of its own on the host, and its target's are not its.
    if (S_ISLNK(info.st_mode)) {
        // A link to a folder reports REPARSE_POINT and DIRECTORY. Any other link, a dangling one
        // included, reports REPARSE_POINT alone.
        return FILE_ATTRIBUTE_REPARSE_POINT |
               (isFolderLink(hostPath, info) ? FILE_ATTRIBUTE_DIRECTORY : 0);
    }
    DWORD attributes = keptAttributes(-1, hostPath);
    if (isReadOnly(info)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // A writable regular file with no kept attributes gives NORMAL. A read-only folder gives
    // READONLY | DIRECTORY.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool setReadOnly(int fd, const std::string& hostPath, const struct stat& info, bool readOnly) {
    // When the owner's write bit already matches, nothing changes and no chmod runs.
    if (isReadOnly(info) == readOnly) return true;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type bits
    // of st_mode.
    mode_t mode = info.st_mode & 07777;
    // Making a file read-only clears every write bit, but making it writable restores only the
    // owner's. Example: 0664 becomes 0444, and back again it is 0644.
    mode = readOnly ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return (fd >= 0 ? fchmod(fd, mode) : chmod(hostPath.c_str(), mode)) == 0;
}

}  // namespace standin
