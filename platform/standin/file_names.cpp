// The file calls that work on names: attributes, copying, deleting, renaming and folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/kernel.h"
#include "platform/standin/files.h"
#include "platform/standin/host_calls.h"
#include "platform/standin/machine.h"
#include "platform/standin/paths.h"
#include "platform/standin/power_cut.h"

namespace standin {
namespace {

// A drive's root stands for the drive's host folder, which no call may remove or rename.
bool isDriveRoot(const char* windowsPath) {
    std::string full;
    DWORD ignored = ERROR_SUCCESS;
    return fullWindowsPath(windowsPath, full, &ignored) && full.size() == 3;
}

// A folder or a folder's link, by the lstat of the name.
bool isFolder(const std::string& hostPath, const struct stat& info) {
    return S_ISDIR(info.st_mode) || isFolderLink(hostPath, info);
}

std::string folderOf(const std::string& hostPath) {
    size_t slash = hostPath.rfind('/');
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// The host path a rename gives: the last component as the program wrote it, so that a change of
// case alone renames the file even where the host matched the old name.
bool writtenTarget(const char* windowsPath, const std::string& hostPath, std::string& target) {
    std::string full, utf8;
    DWORD ignored = ERROR_SUCCESS;
    if (!fullWindowsPath(windowsPath, full, &ignored) || !cp932ToUtf8(full, utf8)) return false;
    std::string folder = folderOf(hostPath);
    target = folder + (folder == "/" ? "" : "/") + utf8.substr(utf8.rfind('\\') + 1);
    return true;
}

// Makes the names in the folder of hostPath durable, as a write-through move does.
bool syncFolder(const JournalHold& hold, const std::string& hostPath) {
    std::string name = folderOf(hostPath);
    UniqueFd folder(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || fsync(folder.get()) != 0) return false;
    journalFolderFlushed(hold, name);
    return true;
}

// The host keeps no attributes on a link itself: a change that asks for none of them has
// nothing to do, one that asks for any cannot be kept.
BOOL setLinkAttributes(const char* windowsPath, DWORD attributes) {
    if (onReadOnlyDrive(windowsPath) ||
        (attributes & (FILE_ATTRIBUTE_READONLY | kKeptAttributes))) {
        return fail(ERROR_ACCESS_DENIED);
    }
    return TRUE;
}

// An open the copy makes, taken out of the table when the copy is done.
struct CopyOpen {
    std::shared_ptr<OpenFile> file;
    explicit CopyOpen(std::shared_ptr<OpenFile> opened) : file(std::move(opened)) {}
    CopyOpen(const CopyOpen&) = delete;
    CopyOpen& operator=(const CopyOpen&) = delete;
    ~CopyOpen() {
        if (file) forgetOpen(file.get());
    }
};

// Moves the content, writing it behind; false with errno.
bool copyContent(int from, OpenFile& copy) {
    int to = copy.fd.get();
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t got = hostRead(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = hostWrite(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
        if (!writeBehind(to, copy.writeBehind)) return false;
    }
}

// Last write time and read-only go last, once the content is in.
bool finishCopy(int from, int to) {
    struct stat source, copy;
    if (fstat(from, &source) != 0 || fstat(to, &copy) != 0) return false;
    timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    return futimens(to, times) == 0 && setReadOnly(to, {}, copy, isReadOnly(source));
}

}  // namespace
}  // namespace standin

using standin::fail;

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    if (standin::injected("GetFileAttributesA")) return INVALID_FILE_ATTRIBUTES;
    std::string host;
    DWORD error = ERROR_SUCCESS;
    struct stat info;
    if (!standin::hostPathOf(fileName, host, &error)) {
        fail(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A drive's root is its volume, even where its host folder is a link.
    int found =
        standin::isDriveRoot(fileName) ? stat(host.c_str(), &info) : lstat(host.c_str(), &info);
    if (found != 0) {
        fail(standin::win32ErrorOf(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    return standin::attributesOf(host, info);
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes) {
    if (standin::injected("SetFileAttributesA")) return FALSE;
    std::string host;
    DWORD error = ERROR_SUCCESS;
    struct stat info;
    if (!standin::hostPathOf(fileName, host, &error)) return fail(error);
    if (lstat(host.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return standin::setLinkAttributes(fileName, fileAttributes);
    }
    // The file itself, never what a link put in its place meanwhile points to (a host file
    // elsewhere would lose its read-only), and without waiting on a FIFO.
    standin::UniqueFd file(open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        return fail(errno == ELOOP ? ERROR_ACCESS_DENIED : standin::win32ErrorOf(errno, host));
    }
    if (fstat(file.get(), &info) != 0) return fail(standin::win32ErrorOf(errno, host));
    if (standin::onReadOnlyDrive(fileName)) return fail(ERROR_ACCESS_DENIED);
    // A read-only host file may refuse its extended attributes to their owner, so the write
    // permission comes first when it is given back and last when it is taken.
    bool readOnly = fileAttributes & FILE_ATTRIBUTE_READONLY;
    auto hold = standin::holdJournal();
    standin::journalMetadata(hold, host);
    if (!readOnly && !standin::setReadOnly(file.get(), host, info, false)) {
        return fail(standin::win32ErrorOf(errno, host));
    }
    if (!standin::setKeptAttributes(file.get(), host, fileAttributes) ||
        (readOnly && !standin::setReadOnly(file.get(), host, info, true))) {
        return fail(standin::win32ErrorOf(errno, host));
    }
    return TRUE;
}

BOOL WINAPI CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
    if (standin::injected("CopyFileA")) return FALSE;
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    standin::OpenRequest reading;
    reading.windowsPath = existingFileName;
    reading.access = standin::kReadAccess;
    reading.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    standin::CopyOpen source{standin::openFile(reading, &existed, &error)};
    if (!source.file) return fail(error);
    standin::OpenRequest writing;
    writing.windowsPath = newFileName;
    writing.access = standin::kWriteAccess;
    writing.disposition = failIfExists ? CREATE_NEW : CREATE_ALWAYS;
    writing.attributes = standin::keptAttributes(source.file->fd.get(), source.file->hostPath);
    standin::CopyOpen copy{standin::openFile(writing, &existed, &error)};
    if (!copy.file) return fail(error);
    int from = source.file->fd.get(), to = copy.file->fd.get();
    if (!standin::copyContent(from, *copy.file) || !standin::finishCopy(from, to)) {
        error = standin::win32ErrorOf(errno);
        auto hold = standin::holdJournal();
        standin::journaledDelete(hold, copy.file->hostPath, false);
        return fail(error);
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
    if (standin::injected("DeleteFileA")) return FALSE;
    std::string host;
    DWORD error = ERROR_SUCCESS;
    struct stat info;
    if (!standin::hostPathOf(fileName, host, &error)) return fail(error);
    std::lock_guard<std::mutex> hold(standin::opensLock());
    // A link is judged, and deleted, by itself: never read-only, and never open.
    if (lstat(host.c_str(), &info) != 0) return fail(standin::win32ErrorOf(errno, host));
    if (standin::isFolder(host, info) || standin::isReadOnly(info) ||
        standin::onReadOnlyDrive(fileName)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    if (!standin::mayJoin(info.st_dev, info.st_ino, standin::kDeleteAccess,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return fail(ERROR_SHARING_VIOLATION);
    }
    auto journalHold = standin::holdJournal();
    if (standin::journaledDelete(journalHold, host, false) != 0) {
        return fail(standin::win32ErrorOf(errno, host));
    }
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    if (standin::injected("MoveFileExA")) return FALSE;
    if (!newFileName || (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    std::string sourceHost, targetHost;
    DWORD error = ERROR_SUCCESS;
    if (!standin::hostPathOf(existingFileName, sourceHost, &error) ||
        !standin::hostPathOf(newFileName, targetHost, &error)) {
        return fail(error);
    }
    if (standin::isDriveRoot(existingFileName) || standin::isDriveRoot(newFileName) ||
        standin::onReadOnlyDrive(existingFileName) || standin::onReadOnlyDrive(newFileName)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    std::lock_guard<std::mutex> hold(standin::opensLock());
    // Links are moved and replaced themselves.
    struct stat source, target;
    if (lstat(sourceHost.c_str(), &source) != 0) {
        return fail(standin::win32ErrorOf(errno, sourceHost));
    }
    if (!standin::mayJoin(source.st_dev, source.st_ino, standin::kDeleteAccess,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return fail(ERROR_SHARING_VIOLATION);
    }
    if (lstat(targetHost.c_str(), &target) == 0) {
        if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
            if (!standin::writtenTarget(newFileName, targetHost, targetHost)) {
                return fail(ERROR_INVALID_NAME);
            }
        } else if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            return fail(ERROR_ALREADY_EXISTS);
        } else if (standin::isFolder(targetHost, target) || standin::isFolder(sourceHost, source) ||
                   standin::isReadOnly(target) || standin::isOpen(target.st_dev, target.st_ino)) {
            return fail(ERROR_ACCESS_DENIED);
        }
    }
    auto journalHold = standin::holdJournal();
    if (standin::journaledRename(journalHold, sourceHost, targetHost) != 0) {
        return fail(standin::win32ErrorOf(errno, targetHost, ERROR_ALREADY_EXISTS));
    }
    if ((flags & MOVEFILE_WRITE_THROUGH) &&
        (!standin::syncFolder(journalHold, targetHost) ||
         (standin::folderOf(sourceHost) != standin::folderOf(targetHost) &&
          !standin::syncFolder(journalHold, sourceHost)))) {
        return fail(standin::win32ErrorOf(errno));
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    if (standin::injected("CreateDirectoryA")) return FALSE;
    std::string host;
    DWORD error = ERROR_SUCCESS;
    if (!standin::hostPathOf(pathName, host, &error)) return fail(error);
    struct stat info;
    if (standin::onReadOnlyDrive(pathName)) {
        return fail(lstat(host.c_str(), &info) == 0 ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    }
    auto hold = standin::holdJournal();
    if (mkdir(host.c_str(), 0777) != 0) {
        return fail(standin::win32ErrorOf(errno, host, ERROR_ALREADY_EXISTS));
    }
    standin::journalCreated(hold, host, true);
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
    if (standin::injected("RemoveDirectoryA")) return FALSE;
    std::string host;
    DWORD error = ERROR_SUCCESS;
    struct stat info;
    if (!standin::hostPathOf(pathName, host, &error)) return fail(error);
    if (standin::isDriveRoot(pathName)) return fail(ERROR_ACCESS_DENIED);
    // A folder's link goes itself, whatever the folder holds.
    if (lstat(host.c_str(), &info) != 0) return fail(standin::win32ErrorOf(errno, host));
    if (!standin::isFolder(host, info)) return fail(ERROR_DIRECTORY);
    if (standin::isReadOnly(info) || standin::onReadOnlyDrive(pathName)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    auto hold = standin::holdJournal();
    // A link to a folder goes as a link, never as the folder it points to.
    if (standin::journaledDelete(hold, host, !S_ISLNK(info.st_mode)) != 0) {
        return fail(standin::win32ErrorOf(errno, host));
    }
    return TRUE;
}
