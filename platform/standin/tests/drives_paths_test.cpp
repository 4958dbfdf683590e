// The stand-in's drives file, path translation, current directory and program path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/standin/paths.h"
#include "platform/standin/test_machine.h"

namespace {

// Translates a Windows path with standin::hostPathOf and returns the literal "<fails>" when the
// translation is refused, so that the tables below can compare a failure and a success with one
// EXPECT_EQ. The error out-parameter may be null, in which case the error goes to a local and is
// dropped.
std::string hostPath(const char* windowsPath, DWORD* error = nullptr) {
    std::string host;
    DWORD ignored = 0;
    if (!standin::hostPathOf(windowsPath, host, error ? error : &ignored)) return "<fails>";
    return host;
}

std::string captureStderr(void (*action)()) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// A fresh machine writes a default drives file on its own: c: maps to the drive_c folder inside
// the root, and z: maps to the host's "/", which is why "z:\\etc" becomes "/etc".
TEST(MachineRoot, IsCreatedWithTheDefaultDrives) {
    standin::TestMachine machine;
    EXPECT_EQ(GetDriveTypeA("c:\\"), static_cast<UINT>(DRIVE_FIXED));
    EXPECT_NE(machine.readFile("drives").find("c: fixed \"\" drive_c"), std::string::npos);
    struct stat info;
    // The drive_c folder must exist on the host as soon as the machine is made, not only be named
    // in the drives file.
    EXPECT_EQ(stat(machine.path("drive_c").c_str(), &info), 0);
    EXPECT_EQ(GetDriveTypeA("z:\\"), static_cast<UINT>(DRIVE_FIXED));
    EXPECT_EQ(hostPath("z:\\etc"), "/etc");
}

TEST(Drives, TypesAndLabels) {
    standin::TestMachine machine;
    // Each line holds a letter, a type, a label and a folder. The comment and the blank line are
    // skipped, "D:" shows that the letter's case does not matter, and a quoted label may hold
    // spaces. The UTF-8 label of g: is read back in code page 932.
    machine.writeFile("drives", std::string("# a comment\n"
                                            "c: fixed \"\" drive_c\n"
                                            "\n"
                                            "D: cdrom VELMORANT disc\n"
                                            "e: removable - stick\n"
                                            "f: remote \"TWO WORDS\" /tmp\n") +
                                    standin::utf8(u8"g: ramdisk ラベル ram\n"));
    // Writing a file into each folder makes the folder exist on the host; f: needs none because it
    // points at /tmp.
    machine.writeFile("drive_c/x", "");
    machine.writeFile("disc/x", "");
    machine.writeFile("stick/x", "");
    machine.writeFile("ram/x", "");
    struct Row {
        const char* root;
        UINT type;
        bool readable;
        const char* label;
        const char* fileSystem;
    } rows[] = {
        {"c:\\", DRIVE_FIXED, true, "", "NTFS"},
        {"d:\\", DRIVE_CDROM, true, "VELMORANT", "CDFS"},
        {"D:", DRIVE_CDROM, true, "VELMORANT", "CDFS"},
        {"e:\\", DRIVE_REMOVABLE, false, nullptr, nullptr},
        {"f:\\", DRIVE_REMOTE, true, "TWO WORDS", "NTFS"},
        {"g:\\", DRIVE_RAMDISK, true, "ラベル", "FAT32"},
        {"h:\\", DRIVE_NO_ROOT_DIR, false, nullptr, nullptr},
        {"c:\\Windows", DRIVE_NO_ROOT_DIR, false, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.root);
        EXPECT_EQ(GetDriveTypeA(row.root), row.type);
        // The fixed, remote and ramdisk rows expect NTFS, NTFS and FAT32, the cdrom rows CDFS.
        // Label and file system are only compared on rows where the call succeeds.
        char label[256] = "untouched";
        char fileSystem[16] = "";
        DWORD serial = 0;
        BOOL read = GetVolumeInformationA(row.root, label, sizeof label, &serial, nullptr, nullptr,
                                          fileSystem, sizeof fileSystem);
        // e: is unreadable although its folder stick exists, so the "-" label marks a drive with
        // nothing in it. An unknown letter (h:) and a path below a root (c:\\Windows) both give
        // DRIVE_NO_ROOT_DIR and no volume information.
        EXPECT_EQ(read != FALSE, row.readable);
        if (row.readable) {
            EXPECT_STREQ(label, row.label);
            EXPECT_STREQ(fileSystem, row.fileSystem);
        }
    }
}

// The drive type comes from the drives line alone. Volume information needs the mapped folder, and
// a cdrom whose folder is missing answers ERROR_NOT_READY.
TEST(Drives, ACdRomWithoutItsFolderHasNoDisc) {
    standin::TestMachine machine;
    machine.writeFile("drives", "c: fixed \"\" drive_c\ne: cdrom VELMORANT missing\n");
    char label[32];
    EXPECT_EQ(GetDriveTypeA("e:\\"), static_cast<UINT>(DRIVE_CDROM));
    EXPECT_FALSE(
        GetVolumeInformationA("e:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

// LONGLABEL needs ten bytes with its terminator but the buffer holds four, so the call fails
// instead of cutting the label.
TEST(Drives, ALabelLongerThanTheBufferFails) {
    standin::TestMachine machine;
    machine.writeFile("drives", "c: fixed LONGLABEL drive_c\n");
    char label[4];
    EXPECT_FALSE(
        GetVolumeInformationA("c:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
}

// Each text has a valid first line and a faulty second one: an unknown type, a missing folder
// field, a malformed letter, and a second c: line. GetDriveTypeA then answers 0 even for the valid
// c:, so one bad line makes the whole file unusable. stderr names the file's host path followed by
// ":2:".
TEST(Drives, ABadLineIsReportedWithItsFileAndNumber) {
    const char* badLines[] = {
        "c: fixed \"\" drive_c\nq: floppy X q\n",
        "c: fixed \"\" drive_c\nq: cdrom X\n",
        "c: fixed \"\" drive_c\nqq cdrom X q\n",
        "c: fixed \"\" drive_c\nc: cdrom X q\n",
    };
    for (const char* drives : badLines) {
        SCOPED_TRACE(drives);
        standin::TestMachine machine;
        machine.writeFile("drives", drives);
        // The lambda captures nothing, so it converts to the plain function pointer that
        // captureStderr takes.
        std::string message = captureStderr([] { EXPECT_EQ(GetDriveTypeA("c:\\"), 0u); });
        EXPECT_NE(message.find(machine.path("drives") + ":2:"), std::string::npos) << message;
    }
}

// Names are matched case-insensitively and come out in the host's own spelling. A trailing
// separator is dropped and "/" is accepted as a separator. Components that do not exist are kept
// as given, and ".." never climbs above the drive's folder. An unknown drive, a UNC path and a '|'
// in a name are refused.
TEST(Paths, TranslateToHostPaths) {
    standin::TestMachine machine;
    machine.writeFile("drive_c/Program Files/VANTRE/Game.exe", "");
    machine.writeFile(standin::utf8(u8"drive_c/ソフト/表/能"), "");
    std::string c = machine.path("drive_c");
    struct Row {
        const char* windows;
        std::string host;
    } rows[] = {
        {"c:\\Program Files\\VANTRE\\Game.exe", c + "/Program Files/VANTRE/Game.exe"},
        {"C:\\PROGRAM FILES\\vantre\\game.EXE", c + "/Program Files/VANTRE/Game.exe"},
        {"c:/Program Files/VANTRE/", c + "/Program Files/VANTRE"},
        {"c:\\Program Files\\new\\file.txt", c + "/Program Files/new/file.txt"},
        {"c:\\a\\..\\Program Files\\.\\VANTRE", c + "/Program Files/VANTRE"},
        {"c:\\..\\..", c},
        {"c:\\", c},
        // Second bytes 0x5C of ソ, 表 and 能 are no separators.
        {"c:\\ソフト\\表\\能", c + standin::utf8(u8"/ソフト/表/能")},
        {"q:\\anything", "<fails>"},
        {"\\\\server\\share", "<fails>"},
        {"c:\\bad|name", "<fails>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.windows);
        EXPECT_EQ(hostPath(row.windows), row.host);
    }
}

TEST(Paths, RelativePathsFollowTheCurrentDirectory) {
    standin::TestMachine machine;
    machine.writeFile("drive_c/Work/Sub/file", "");
    std::string c = machine.path("drive_c");
    // The directory is set as lowercase "work" while the host folder is "Work"; it is reported as
    // "C:\\work", with the letter uppercased and the rest as it was given.
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\work"));
    char current[MAX_PATH];
    // 7 is the length of "C:\\work" without its terminator.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof current, current), 7u);
    EXPECT_STREQ(current, "C:\\work");
    EXPECT_EQ(hostPath("sub\\FILE"), c + "/Work/Sub/file");
    EXPECT_EQ(hostPath("..\\Work"), c + "/Work");
    // A path that starts with a backslash is taken from the current drive's root, and "c:sub" is
    // taken from c:'s current directory.
    EXPECT_EQ(hostPath("\\Work"), c + "/Work");
    EXPECT_EQ(hostPath("c:sub"), c + "/Work/Sub");
    EXPECT_FALSE(SetCurrentDirectoryA("c:\\missing"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    char small[4];
    // When the buffer is too small the call returns the size it needs with the terminator: 7
    // characters plus 1 gives 8.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), 8u);
    // The current directory goes back to the drive root before the test ends.
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\"));
}

TEST(Paths, HostPathsInWindowsForm) {
    // d: maps to drive_c/inner, a folder inside c:'s own. A host path under it gets the deeper
    // drive D:, while drive_c/innerx stays on C: because matching is done by whole components, not
    // by prefix bytes.
    standin::TestMachine machine;
    machine.writeFile("drives",
                      "c: fixed \"\" drive_c\nd: fixed \"\" drive_c/inner\nz: fixed \"\" /\n");
    struct Row {
        std::string host;
        const char* windows;
    } rows[] = {
        {machine.path("drive_c/Game/update.exe"), "C:\\Game\\update.exe"},
        {machine.path("drive_c/inner/x"), "D:\\x"},
        {machine.path("drive_c/innerx"), "C:\\innerx"},
        {machine.path("drive_c"), "C:\\"},
        {"/usr/bin", "Z:\\usr\\bin"},
        {machine.path(standin::utf8(u8"drive_c/ソフト")), "C:\\ソフト"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        std::string windows;
        ASSERT_TRUE(standin::windowsPathOf(row.host, windows));
        EXPECT_EQ(windows, row.windows);
    }
}

TEST(ModulePath, IsTheProgramInWindowsForm) {
    standin::TestMachine machine;
    standin::setModulePath(machine.path("drive_c/Game/update.exe"));
    char path[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof path), 18u);
    EXPECT_STREQ(path, "C:\\Game\\update.exe");
    char small[8];
    // With 8 bytes the name is cut to 7 characters plus a terminator ("C:\\Game"). The call
    // returns the buffer size and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 8u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(small, "C:\\Game");
    // An empty path restores the real program. That program lies outside the machine root, so its
    // name comes through z:.
    standin::setModulePath("");
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    EXPECT_EQ(strncmp(path, "Z:\\", 3), 0) << path;
}

}  // namespace
