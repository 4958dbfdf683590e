// Named mutexes of the stand-in. A name spans the programs of one machine root: each handle holds
// a shared lock on the name's file in the root, so the name exists while any program holds a
// handle to it, and a program that is killed lets go of it at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/kernel.h"
#include "platform/standin/files.h"
#include "platform/standin/machine.h"

namespace {

struct MutexRecord {
    standin::UniqueFd holder;  // the shared lock on the name's file; none for an unnamed mutex
    DWORD owner = 0;           // the thread that owns it, 0 for none
};

std::mutex mutexesLock;
std::set<MutexRecord*> liveMutexes;

// The name as a host file name: every byte as it is but '%', '/' and '.', which are escaped, so
// that the guard's suffix can never be part of a name.
std::string fileNameOf(const char* name) {
    std::string file;
    for (const char* c = name; *c; ++c) {
        if (*c == '%' || *c == '/' || *c == '.') {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(*c));
            file += escaped;
        } else {
            file += *c;
        }
    }
    return file;
}

// Takes a shared lock on the name's file; *existed tells whether another handle, of this
// program or another, held one already. The test and the lock are one step under the name's
// guard lock, so two programs never both find the name new.
bool holdName(const char* name, standin::UniqueFd& holder, bool* existed, DWORD* error) {
    std::string folder = standin::machinePath("mutexes");
    std::string file = fileNameOf(name);
    if (folder.empty() || (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)) {
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (file.size() + strlen(".guard") > NAME_MAX) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    std::string path = folder + "/" + file;
    standin::UniqueFd guard(open((path + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    holder.reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!guard.valid() || !holder.valid()) {
        *error = standin::win32ErrorOf(errno, path);
        return false;
    }
    int locked;
    while ((locked = flock(guard.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        *error = standin::win32ErrorOf(errno, path);
        return false;
    }
    *existed = flock(holder.get(), LOCK_EX | LOCK_NB) != 0;
    // Nobody takes the exclusive lock but under the guard, so the shared one comes at once.
    if (flock(holder.get(), LOCK_SH) != 0) {
        *error = standin::win32ErrorOf(errno, path);
        return false;
    }
    return true;
}

}  // namespace

namespace standin {

bool closeMutexHandle(HANDLE handle) {
    auto* record = static_cast<MutexRecord*>(handle);
    {
        std::lock_guard<std::mutex> hold(mutexesLock);
        if (!liveMutexes.erase(record)) return false;
    }
    delete record;
    return true;
}

}  // namespace standin

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    if (standin::injected("CreateMutexA")) return nullptr;
    auto record = std::make_unique<MutexRecord>();
    bool existed = false;
    if (name && *name) {
        DWORD error = ERROR_SUCCESS;
        if (!holdName(name, record->holder, &existed, &error)) {
            SetLastError(error);
            return nullptr;
        }
    }
    if (initialOwner && !existed) record->owner = GetCurrentThreadId();
    std::lock_guard<std::mutex> hold(mutexesLock);
    liveMutexes.insert(record.get());
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return record.release();
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
    std::lock_guard<std::mutex> hold(mutexesLock);
    auto found = liveMutexes.find(static_cast<MutexRecord*>(mutex));
    if (found == liveMutexes.end()) return standin::fail(ERROR_INVALID_HANDLE);
    if ((*found)->owner != GetCurrentThreadId()) return standin::fail(ERROR_NOT_OWNER);
    (*found)->owner = 0;
    return TRUE;
}
