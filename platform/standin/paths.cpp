// Windows paths on the stand-in: the current directory, full paths and their host folders.
#include "platform/standin/files.h"
#include "platform/standin/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/kernel.h"
#include "platform/standin/machine.h"

namespace standin {
namespace {

// SetCurrentDirectoryA writes the current directory under this lock, and currentDirectoryUtf8
// reads or first fills it under the same lock.
std::mutex currentDirectoryLock;
std::string currentDirectory;  // Windows form, UTF-8; empty until first asked

// Only A to Z are folded. Bytes of multibyte UTF-8 characters pass unchanged, so they must match
// exactly.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// UTF-8 names compared as Windows compares them for the letters that matter here: ASCII letters
// without regard to case, every other character exactly.
bool sameName(const std::string& a, const char* b) {
    size_t length = strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// The host working directory, mapped through the drives to Windows form. "C:\" is the fallback
// when getcwd fails, no drive holds the folder, or the name does not convert.
std::string startingDirectory() {
    char host[4096];
    std::string windows;
    if (getcwd(host, sizeof host) && windowsPathOf(host, windows)) {
        std::string utf8;
        if (cp932ToUtf8(windows, utf8)) return utf8;
    }
    return "C:\\";
}

std::string currentDirectoryUtf8() {
    std::lock_guard<std::mutex> hold(currentDirectoryLock);
    // Empty means not yet asked, because a full path is never empty.
    if (currentDirectory.empty()) currentDirectory = startingDirectory();
    return currentDirectory;
}

// The ':' is refused here, which is why splitFull starts its scan past the "x:" of the drive.
bool forbiddenInName(char c) { return strchr("<>:\"|?*", c) != nullptr || (c > 0 && c < 32); }

// Splits an absolute "x:\a\b" (UTF-8) into its letter and its resolved components.
bool splitFull(const std::string& path, char* letter, std::vector<std::string>& components,
               DWORD* error) {
    *letter = static_cast<char>(tolower(static_cast<unsigned char>(path[0])));
    components.clear();
    size_t start = 2;
    // The "<=" reads the component after the last backslash. "C:\" leaves no components.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!components.empty()) components.pop_back();
            continue;
        }
        for (char c : component) {
            if (forbiddenInName(c)) {
                *error = ERROR_INVALID_NAME;
                return false;
            }
        }
        components.push_back(component);
    }
    return true;
}

// The full Windows path in UTF-8 of a path given in UTF-8.
bool fullPathUtf8(std::string path, std::string& full, DWORD* error) {
    // Slashes become backslashes first, so every later test sees one separator.
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    if (path.empty()) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        *error = ERROR_BAD_PATHNAME;  // network paths have no place on this machine
        return false;
    }
    std::string current = currentDirectoryUtf8();
    std::string joined;
    bool hasDrive =
        path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0]));
    // With the current directory "C:\work": "d:x" joins to "d:\x", "c:x" to "C:\work\x", "\x" to
    // "C:\x", and "x" to "C:\work\x".
    if (hasDrive && path.size() >= 3 && path[2] == '\\') {
        joined = path;
    } else if (hasDrive) {
        // "x:name" is relative to the current directory when that lies on drive x.
        bool sameDrive = lowerAscii(path[0]) == lowerAscii(current[0]);
        joined = (sameDrive ? current : path.substr(0, 2)) + "\\" + path.substr(2);
    } else if (path[0] == '\\') {
        joined = current.substr(0, 2) + path;
    } else {
        joined = current + "\\" + path;
    }
    char letter;
    std::vector<std::string> components;
    if (!splitFull(joined, &letter, components, error)) return false;
    // The letter comes out uppercase, and a path that resolves to no components becomes the drive
    // root "x:\".
    full = std::string(1, static_cast<char>(toupper(letter))) + ":";
    for (const std::string& component : components) full += "\\" + component;
    if (components.empty()) full += "\\";
    return true;
}

bool windowsUtf8(const char* windowsPath, std::string& utf8, DWORD* error) {
    // A null path gives ERROR_INVALID_PARAMETER, and a path that does not convert from code page
    // 932 gives ERROR_INVALID_NAME.
    if (!windowsPath || !cp932ToUtf8(windowsPath, utf8)) {
        *error = windowsPath ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER;
        return false;
    }
    return true;
}

// The entry of a host folder whose name matches `name` as Windows compares names.
bool findEntry(const std::string& folder, const std::string& name, std::string& found) {
    // The exact name is tried with lstat first, and the folder is scanned only on a miss. When
    // several entries differ only in case, the first one readdir returns wins.
    std::string exact = folder + (folder == "/" ? "" : "/") + name;
    struct stat info;
    if (lstat(exact.c_str(), &info) == 0) {
        found = name;
        return true;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool matched = false;
    while (dirent* entry = readdir(dir)) {
        if (sameName(name, entry->d_name)) {
            found = entry->d_name;
            matched = true;
            break;
        }
    }
    closedir(dir);
    return matched;
}

}  // namespace

bool fullWindowsPath(const char* windowsPath, std::string& full, DWORD* error) {
    std::string utf8, fullUtf8;
    if (!windowsUtf8(windowsPath, utf8, error) || !fullPathUtf8(utf8, fullUtf8, error))
        return false;
    if (!utf8ToCp932(fullUtf8, full)) {
        *error = ERROR_INVALID_NAME;
        return false;
    }
    return true;
}

bool hostPathOf(const char* windowsPath, std::string& hostPath, DWORD* error) {
    std::string utf8, full;
    if (!windowsUtf8(windowsPath, utf8, error) || !fullPathUtf8(utf8, full, error)) return false;
    char letter;
    std::vector<std::string> components;
    // The split only recovers the letter and the components. fullPathUtf8 has already checked
    // every component of this same path.
    splitFull(full, &letter, components, error);
    Drive drive;
    if (!findDrive(letter, drive)) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    hostPath = drive.hostFolder;
    // Once a component is not found, nothing below it can exist, so the rest are taken as written
    // without further lookups. The result is still true, so a path to be created maps as well.
    bool existing = true;
    for (const std::string& component : components) {
        std::string name = component;
        existing = existing && findEntry(hostPath, component, name);
        hostPath += (hostPath == "/" ? "" : "/") + name;
    }
    return true;
}

// Among the drives whose folder holds the path, the longest folder wins. With c on /srv/c and d on
// /srv/c/d, "/srv/c/d/x" gives "D:\x". The '/' test keeps /srv/c from holding "/srv/cd".
bool windowsPathOf(const std::string& hostPath, std::string& windowsPath) {
    std::vector<Drive> drives;
    readDrives(drives);
    const Drive* best = nullptr;
    for (const Drive& drive : drives) {
        const std::string& folder = drive.hostFolder;
        bool holds =
            folder == "/" || hostPath == folder ||
            (hostPath.compare(0, folder.size(), folder) == 0 && hostPath[folder.size()] == '/');
        if (holds && (!best || folder.size() > best->hostFolder.size())) best = &drive;
    }
    if (!best) return false;
    std::string rest =
        best->hostFolder == "/" ? hostPath : hostPath.substr(best->hostFolder.size());
    std::string utf8 = std::string(1, static_cast<char>(toupper(best->letter))) + ":";
    for (char c : rest) utf8 += c == '/' ? '\\' : c;
    if (utf8.size() == 2) utf8 += "\\";
    return utf8ToCp932(utf8, windowsPath);
}

}  // namespace standin

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
    if (standin::injected("SetCurrentDirectoryA")) return FALSE;
    DWORD error = ERROR_SUCCESS;
    std::string utf8, full, host;
    // The full path is kept in the caller's case, while the host path, matched case-insensitively,
    // serves only to check that the target is a directory.
    if (!standin::windowsUtf8(path, utf8, &error) || !standin::fullPathUtf8(utf8, full, &error) ||
        !standin::hostPathOf(path, host, &error)) {
        SetLastError(error);
        return FALSE;
    }
    struct stat info;
    if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(standin::currentDirectoryLock);
    standin::currentDirectory = full;
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string cp932;
    if (!standin::utf8ToCp932(standin::currentDirectoryUtf8(), cp932)) return 0;
    // A short or null buffer returns the size needed, terminator included. For "C:\work", size 7
    // returns 8, and size 8 copies it and returns 7.
    if (cp932.size() + 1 > size || !buffer) return static_cast<DWORD>(cp932.size() + 1);
    memcpy(buffer, cp932.c_str(), cp932.size() + 1);
    return static_cast<DWORD>(cp932.size());
}
