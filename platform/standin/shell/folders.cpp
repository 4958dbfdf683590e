// Special folders and long path names.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/standin/files.h"
#include "platform/standin/machine.h"
#include "platform/standin/paths.h"
#include "platform/standin/shell/shell_shared.h"

namespace standin::shell {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Where current Windows keeps the folders, on drive c:.
struct SpecialFolder {
    int csidl;
    const char* path;
};

// The lookup takes the last entry whose csidl matches; every path is on drive C:.
constexpr SpecialFolder kSpecialFolders[] = {
    {CSIDL_FONTS, "C:\\Windows\\Fonts"},
    {CSIDL_COMMON_STARTMENU, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_COMMON_STARTUP, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
    {CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
    {CSIDL_WINDOWS, "C:\\Windows"},
    {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
    {CSIDL_PROGRAM_FILES_COMMON, "C:\\Program Files\\Common Files"},
    {CSIDL_COMMON_DOCUMENTS, "C:\\Users\\Public\\Documents"},
};
// Masks off the high-byte flag bits, such as CSIDL_FLAG_CREATE, before a csidl is looked up.
constexpr int kCsidlFlags = 0xFF00;

bool exists(const std::string& windowsPath, DWORD* error) {
    std::string host;
    if (!hostPathOf(windowsPath.c_str(), host, error)) return false;
    struct stat info;
    // lstat does not follow links, so a dangling link still counts as existing.
    if (lstat(host.c_str(), &info) == 0) return true;
    *error = win32ErrorOf(errno, host);
    return false;
}

// The host's name of the last component of a Windows path that exists, in code page 932.
bool storedName(const std::string& windowsPath, std::string& name) {
    std::string host;
    DWORD ignored = 0;
    if (!hostPathOf(windowsPath.c_str(), host, &ignored)) return false;
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole host path is taken.
    return utf8ToCp932(host.substr(host.rfind('/') + 1), name);
}

// The path as written, each component that names something replaced by its stored name.
bool longForm(const std::string& path, std::string& out, DWORD* error) {
    out.clear();
    size_t i = 0;
    bool checked = false;
    // A leading drive such as "C:" is copied as written unless its first byte is a lead byte,
    // because then the two bytes are one double-byte character.
    if (path.size() >= 2 && path[1] == ':' && !isLeadByte932(static_cast<unsigned char>(path[0]))) {
        out = path.substr(0, 2);
        i = 2;
    }
    while (i < path.size()) {
        if (isSeparator(path[i])) {
            out += path[i++];
            continue;
        }
        size_t end = i;
        while (end < path.size() && !isSeparator(path[end])) {
            // A double-byte character is stepped over whole, so a trail byte equal to '\' does not
            // end the component.
            end += isLeadByte932(static_cast<unsigned char>(path[end])) && end + 1 < path.size()
                       ? 2
                       : 1;
        }
        std::string component = path.substr(i, end - i);
        // A component is last when only separators follow it.
        bool last = path.find_first_not_of("\\/", end) == std::string::npos;
        std::string prefix = out + component;
        if (!exists(prefix, error)) {
            // A missing component before the end means the path is missing: "C:\no\f.txt" fails
            // with ERROR_PATH_NOT_FOUND, while "C:\dir\no" keeps ERROR_FILE_NOT_FOUND.
            if (*error == ERROR_FILE_NOT_FOUND && !last) *error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        checked = true;
        std::string name;
        out +=
            component == "." || component == ".." || !storedName(prefix, name) ? component : name;
        i = end;
    }
    // A path with no components, such as "C:" or "\", is checked as a whole.
    return checked || exists(path, error);
}

}  // namespace

// Splits on either separator and drops empty pieces, keeping double-byte characters whole:
// "C:\\a//b\" gives "C:", "a", "b".
std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> components;
    std::string current;
    for (size_t i = 0; i < path.size(); ++i) {
        if (isLeadByte932(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            current += path.substr(i, 2);
            ++i;
        } else if (isSeparator(path[i])) {
            if (!current.empty()) components.push_back(current);
            current.clear();
        } else {
            current += path[i];
        }
    }
    if (!current.empty()) components.push_back(current);
    return components;
}

bool storedSpelling(const char* windowsPath, std::string& spelled, DWORD* error) {
    std::string full;
    // The path is made full first, so a relative path is spelled from its full form.
    return fullWindowsPath(windowsPath, full, error) && longForm(full, spelled, error);
}

}  // namespace standin::shell

using namespace standin::shell;

DWORD WINAPI GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) {
    if (!shortPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string spelled;
    DWORD error = ERROR_SUCCESS;
    if (!*shortPath) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Unlike storedSpelling, the path is used as given, without being made full.
    if (!longForm(shortPath, spelled, &error)) {
        SetLastError(error);
        return 0;
    }
    // A missing or short buffer gets the size needed including the terminator: a 6-character
    // result needs 7; on success the length without the terminator is returned.
    if (!longPath || spelled.size() + 1 > size) return static_cast<DWORD>(spelled.size() + 1);
    memcpy(longPath, spelled.c_str(), spelled.size() + 1);
    return static_cast<DWORD>(spelled.size());
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
    if (standin::injected("SHGetSpecialFolderPathA")) return FALSE;
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    path[0] = '\0';
    // The flag in csidl asks for creation as the create argument does.
    if (csidl & CSIDL_FLAG_CREATE) create = TRUE;
    const SpecialFolder* found = nullptr;
    for (const SpecialFolder& folder : kSpecialFolders) {
        if (folder.csidl == (csidl & ~kCsidlFlags)) found = &folder;
    }
    if (!found) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD attributes = GetFileAttributesA(found->path);
    if (attributes == INVALID_FILE_ATTRIBUTES && create) {
        std::string partial;
        for (const std::string& component : componentsOf(found->path)) {
            partial += partial.empty() ? component : "\\" + component;
            // Prefixes of two characters or fewer, the bare drive "C:", are not created; failures
            // here are ignored because the attributes are read again afterwards.
            if (partial.size() > 2) CreateDirectoryA(partial.c_str(), nullptr);
        }
        attributes = GetFileAttributesA(found->path);
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // An existing non-folder reports ERROR_PATH_NOT_FOUND; a missing path keeps the error
        // GetFileAttributesA set.
        if (attributes != INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    strcpy(path, found->path);
    return TRUE;
}
