// Drives and volumes of the stand-in machine, from the drives file in its root.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/kernel.h"
#include "platform/standin/files.h"
#include "platform/standin/machine.h"
#include "platform/standin/paths.h"

namespace standin {
namespace {

// Pairs a type word of a drives-file line with the DRIVE_ constant it stands for.
struct DriveTypeName {
    const char* name;
    UINT type;
};
// The type words parseDriveLine accepts; a word not listed here leaves the drive DRIVE_UNKNOWN,
// and the line is rejected.
const DriveTypeName kDriveTypes[] = {
    {"fixed", DRIVE_FIXED},     {"cdrom", DRIVE_CDROM},   {"removable", DRIVE_REMOVABLE},
    {"ramdisk", DRIVE_RAMDISK}, {"remote", DRIVE_REMOTE},
};

// A label is either quoted, taking everything up to the next quote so that it may hold spaces, or
// a single word. A bare - marks the label unreadable and leaves drive.label as it was, while a
// quoted "-" is an ordinary label. Any other label must convert from UTF-8 to code page 932, or
// the line fails.
bool parseLabel(std::istringstream& words, Drive& drive) {
    words >> std::ws;
    std::string label;
    if (words.peek() == '"') {
        words.get();
        if (!std::getline(words, label, '"')) return false;
    } else if (!(words >> label)) {
        return false;
    } else if (label == "-") {
        drive.labelReadable = false;
        return true;
    }
    drive.labelReadable = true;
    return utf8ToCp932(label, drive.label);
}

// Reads "<letter>: <type> <label> <folder>". For example, E: cdrom "My Disc" discs/e under root /m
// gives letter 'e', DRIVE_CDROM, label "My Disc" and host folder /m/discs/e. The folder is the
// rest of the line, so it may hold spaces.
bool parseDriveLine(const std::string& line, const std::string& root, Drive& drive) {
    std::istringstream words(line);
    std::string letter, type;
    if (!(words >> letter >> type) || letter.size() != 2 || letter[1] != ':' ||
        !isalpha(static_cast<unsigned char>(letter[0]))) {
        return false;
    }
    drive.letter = static_cast<char>(tolower(letter[0]));
    drive.type = DRIVE_UNKNOWN;
    for (const DriveTypeName& known : kDriveTypes) {
        if (type == known.name) drive.type = known.type;
    }
    if (drive.type == DRIVE_UNKNOWN || !parseLabel(words, drive)) return false;
    std::string folder;
    std::getline(words >> std::ws, folder);
    while (!folder.empty() && isspace(static_cast<unsigned char>(folder.back()))) folder.pop_back();
    if (folder.empty()) return false;
    drive.hostFolder = folder[0] == '/' ? folder : root + "/" + folder;
    // Trailing slashes are dropped, but a lone "/" is kept so that the host root stays a path.
    while (drive.hostFolder.size() > 1 && drive.hostFolder.back() == '/')
        drive.hostFolder.pop_back();
    return true;
}

}  // namespace

// Rereads the file on each call, so edits to the drives file show up at once. An empty machine
// root fails here without a report of its own.
bool readDrives(std::vector<Drive>& drives) {
    drives.clear();
    std::string root = machineRoot();
    if (root.empty()) return false;
    std::string path = root + "/drives";
    std::ifstream file(path);
    if (!file) {
        reportProblem("cannot read " + path);
        return false;
    }
    return parseDrives(file, root, path, drives);
}

// Blank lines and lines starting with # are skipped. A malformed line, or one whose letter a kept
// drive already has, is reported with its 1-based line number and skipped. Every good line is
// still kept, but the result is false if any line failed.
bool parseDrives(std::istream& file, const std::string& root, const std::string& path,
                 std::vector<Drive>& drives) {
    drives.clear();
    bool valid = true;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        Drive drive;
        bool duplicate = false;
        bool parsed = parseDriveLine(line, root, drive);
        for (const Drive& earlier : drives) duplicate = duplicate || earlier.letter == drive.letter;
        if (!parsed || duplicate) {
            reportProblem(path + ":" + std::to_string(number) + ": cannot read \"" + line +
                          "\" (expected <letter>: <type> <label> <folder>" +
                          (duplicate ? ", each letter once)" : ")"));
            valid = false;
            continue;
        }
        drives.push_back(drive);
    }
    return valid;
}

// The letter is matched case-insensitively. A single bad line anywhere in the file makes
// readDrives false, so every lookup then fails, even for a drive that parsed.
bool findDrive(char letter, Drive& drive) {
    std::vector<Drive> drives;
    if (!readDrives(drives)) return false;
    for (const Drive& candidate : drives) {
        if (candidate.letter == tolower(static_cast<unsigned char>(letter))) {
            drive = candidate;
            return true;
        }
    }
    return false;
}

// Only a cdrom drive counts as read-only; other drive types, and paths whose drive cannot be
// found, are writable.
bool onReadOnlyDrive(const char* windowsPath) {
    std::string full;
    DWORD ignored = ERROR_SUCCESS;
    Drive drive;
    return fullWindowsPath(windowsPath, full, &ignored) && findDrive(full[0], drive) &&
           drive.type == DRIVE_CDROM;
}

}  // namespace standin

namespace {

// The letter of a root such as "e:\" or "e:", or of the current directory for null.
bool rootLetter(LPCSTR rootPath, char* letter) {
    std::string current;
    if (!rootPath) {
        DWORD ignored;
        if (!standin::fullWindowsPath(".", current, &ignored)) return false;
        rootPath = current.c_str();
    }
    size_t length = strlen(rootPath);
    if (length < 2 || length > 3 || !isalpha(static_cast<unsigned char>(rootPath[0])) ||
        rootPath[1] != ':' || (length == 3 && rootPath[2] != '\\' && rootPath[2] != '/')) {
        return false;
    }
    *letter = static_cast<char>(tolower(static_cast<unsigned char>(rootPath[0])));
    return true;
}

// The file-system name reported for each drive type; fixed and remote drives, and any other type,
// report NTFS.
const char* fileSystemNameOf(UINT type) {
    switch (type) {
        case DRIVE_CDROM: return "CDFS";
        case DRIVE_REMOVABLE:
        case DRIVE_RAMDISK: return "FAT32";
        default: return "NTFS";
    }
}

// A null buffer means the caller does not want the text. Otherwise the size must include the
// terminator, so a 5-character label needs a size of at least 6.
bool copyOut(const std::string& text, LPSTR out, DWORD size) {
    if (!out) return true;
    if (text.size() + 1 > size) return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// A malformed root, or a letter the file does not list, gives DRIVE_NO_ROOT_DIR. Only an
// unreadable or bad drives file gives DRIVE_UNKNOWN.
UINT WINAPI GetDriveTypeA(LPCSTR rootPath) {
    char letter = 0;
    if (!rootLetter(rootPath, &letter)) return DRIVE_NO_ROOT_DIR;
    std::vector<standin::Drive> drives;
    if (!standin::readDrives(drives)) return DRIVE_UNKNOWN;
    for (const standin::Drive& drive : drives) {
        if (drive.letter == letter) return drive.type;
    }
    return DRIVE_NO_ROOT_DIR;
}

BOOL WINAPI GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize,
                                  LPDWORD serialNumber, LPDWORD maxComponentLength,
                                  LPDWORD fileSystemFlags, LPSTR fileSystemName,
                                  DWORD fileSystemNameSize) {
    if (standin::injected("GetVolumeInformationA", ERROR_NOT_READY)) return FALSE;
    char letter = 0;
    standin::Drive drive;
    if (!rootLetter(rootPath, &letter) || !standin::findDrive(letter, drive)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // An unreadable label, or a host folder that is missing or is not a directory, gives
    // ERROR_NOT_READY.
    struct stat folder;
    if (!drive.labelReadable || stat(drive.hostFolder.c_str(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode)) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    if (!copyOut(drive.label, volumeName, volumeNameSize) ||
        !copyOut(fileSystemNameOf(drive.type), fileSystemName, fileSystemNameSize)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    // A stable serial per drive and label, as a disc keeps its own.
    DWORD serial = 2166136261u ^ static_cast<unsigned char>(letter);
    // The FNV-1a step runs over the label bytes, after the offset basis was mixed with the letter,
    // so the same drive and label always give the same serial.
    for (char c : drive.label) serial = (serial ^ static_cast<unsigned char>(c)) * 16777619u;
    if (serialNumber) *serialNumber = serial;
    if (maxComponentLength) *maxComponentLength = 255;
    if (fileSystemFlags) *fileSystemFlags = 0x6;  // case-preserved names, Unicode on disk
    return TRUE;
}
