// The running program's own path, in Windows form.
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/kernel.h"
#include "platform/standin/files.h"
#include "platform/standin/paths.h"
#include "platform/standin/test_machine.h"

namespace {
// Guards the override, which setModulePath may write from one thread while GetModuleFileNameA
// reads it from another.
std::mutex modulePathLock;
std::string modulePathOverride;

// A non-empty override wins over the link /proc/self/exe. A failed readlink gives an empty path,
// and since readlink writes no terminator, the string is built from the length it returns.
std::string hostModulePath() {
    {
        std::lock_guard<std::mutex> hold(modulePathLock);
        if (!modulePathOverride.empty()) return modulePathOverride;
    }
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) return {};
    return std::string(path, static_cast<size_t>(length));
}
}  // namespace

namespace standin {
void setModulePath(const std::string& hostPath) {
    std::lock_guard<std::mutex> hold(modulePathLock);
    modulePathOverride = hostPath;
}
}  // namespace standin

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (standin::injected("GetModuleFileNameA")) return 0;
    std::string windows;
    if (module || !standin::windowsPathOf(hostModulePath(), windows)) {
        SetLastError(module ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The path is cut to size - 1 bytes plus a terminator, and size is returned: the 8-byte
    // "C:\a.exe" with size 5 gives "C:\a" and 5.
    if (windows.size() + 1 > size) {
        memcpy(fileName, windows.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(fileName, windows.c_str(), windows.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(windows.size());
}
