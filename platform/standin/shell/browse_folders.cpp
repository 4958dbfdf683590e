// The folder chooser's listings: the drives file for the machine's drives, the host's folders
// beneath a drive.
#include "platform/standin/shell/browse_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/standin/machine.h"
#include "platform/standin/paths.h"
#include "platform/standin/shell/shell_shared.h"

namespace standin::shell {
namespace {

// A drive root is any path with exactly one component, so "C:\" and "C:" both count, because
// componentsOf drops empty components.
bool isDriveRoot(const std::string& folder) { return componentsOf(folder).size() == 1; }

std::vector<std::string> driveRoots() {
    std::vector<std::string> roots;
    std::vector<Drive> drives;
    readDrives(drives);
    for (const Drive& drive : drives) {
        // Each drive letter is upper-cased and given ":\", so letter 'd' lists as "D:\"; the roots
        // keep the order readDrives gives.
        roots.push_back(std::string(1, static_cast<char>(toupper(drive.letter))) + ":\\");
    }
    return roots;
}

}  // namespace

std::vector<std::string> chooserListing(const std::string& folder) {
    if (folder.empty()) return driveRoots();
    std::vector<std::string> entries{".."};
    std::string host;
    DWORD error = ERROR_SUCCESS;
    // If hostPathOf fails or opendir fails, the listing is only "..".
    DIR* dir = hostPathOf(folder.c_str(), host, &error) ? opendir(host.c_str()) : nullptr;
    if (!dir) return entries;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        struct stat info;
        std::string cp932;
        // Entries are skipped if they are "." or "..", cannot be stat'ed, are not folders, or have
        // no code page 932 form; stat follows links, so a link to a folder is listed.
        if (name == "." || name == ".." || stat((host + "/" + name).c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || !utf8ToCp932(name, cp932)) {
            continue;
        }
        entries.push_back(cp932);
    }
    closedir(dir);
    // Sorting starts after the first element, so ".." stays first; names sort by their code page
    // 932 bytes.
    std::sort(entries.begin() + 1, entries.end());
    return entries;
}

std::string parentFolder(const std::string& folder) {
    std::vector<std::string> components = componentsOf(folder);
    if (components.size() <= 1) return {};
    std::string parent = components[0] + "\\";
    // The parent is rebuilt from components: "C:\a\b\c" gives "C:\" then "a" then "\b", making
    // "C:\a\b", while "C:\a" gives just "C:\".
    for (size_t i = 1; i + 1 < components.size(); ++i)
        parent += (i > 1 ? "\\" : "") + components[i];
    return parent;
}

std::string folderOfEntry(const std::string& folder, const std::string& entry) {
    // With the drives listed, an entry is already a root such as "C:\".
    if (folder.empty()) return entry;
    if (entry == "..") return parentFolder(folder);
    // Rebuilding a drive root from its component avoids a doubled separator: "C:\" with "x" gives
    // "C:\x", not "C:\\x".
    return isDriveRoot(folder) ? componentsOf(folder)[0] + "\\" + entry : folder + "\\" + entry;
}

std::string entryOfFolder(const std::string& folder) {
    std::vector<std::string> components = componentsOf(folder);
    // A drive root names itself with its trailing backslash, as the drives listing writes it; an
    // empty path gives an empty entry.
    if (components.size() == 1) return components[0] + "\\";
    return components.empty() ? std::string() : components.back();
}

}  // namespace standin::shell
