// The update: the listed files beside the program replace the installed ones with their times,
// and the user hears whether every one of them arrived.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "engine/tests/machine.h"
#ifndef _WIN32
#include "platform/standin/test_machine.h"
#endif
#include "platform/owners.h"
#include "platform/user.h"

namespace {

struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

FILETIME timeOf(uint64_t ticks) {
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct UpdateTest : EngineTest {
    UpdateTest() {
        testbed::setMessageBoxAnswerer(
            [this](HWND, const std::string& text, const std::string& caption, UINT type) {
                boxes.push_back(Box{text, caption, type});
                return IDOK;
            });
        machine.writeFile("drive_c/Installed/.keep", "");
    }
    ~UpdateTest() override { testbed::setMessageBoxAnswerer(nullptr); }

    void SetUp() override {
        initialise();
        strcpy(engine.installDir, "c:\\Installed");
    }

    // A new file in the update folder beside the program, with its own three times.
    void newFile(const std::string& name, const std::string& bytes, uint64_t when) {
        machine.writeFile(testbed::programFile("VELMORANT/" + name), bytes);
        std::string path = sourceOf(name);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        FILETIME created = timeOf(when), accessed = timeOf(when + 1), written = timeOf(when + 2);
        SetFileTime(file, &created, &accessed, &written);
        CloseHandle(file);
    }

    void installedFile(const std::string& name, const std::string& bytes) {
        machine.writeFile("drive_c/Installed/" + name, bytes);
    }

    // The Windows path of a new file beside the program.
    std::string sourceOf(const std::string& name) {
        return testbed::programFolder() + "\\VELMORANT\\" + name;
    }

    std::string installed(const std::string& name) {
        return machine.readFile("drive_c/Installed/" + name);
    }

    std::vector<uint64_t> times(const std::string& path) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        FILETIME created{}, accessed{}, written{};
        GetFileTime(file, &created, &accessed, &written);
        CloseHandle(file);
        return {ticksOf(created), ticksOf(accessed), ticksOf(written)};
    }

    std::vector<Box> boxes;
};

const std::string kCompleted = "アップデートが完了しました。";

TEST_F(UpdateTest, ReplacesListedFilesWithTheirTimesAndReportsCompletion) {
    const uint64_t when = 132000000000000000;
    newFile("velmorant.exe", "new exe", when);
    newFile("zom.pac", std::string(200000, 'z'), when + 100);
    newFile("wix_6.pac", "new wix 6", when + 200);
    newFile("notlisted.pac", "stranger", when);
    installedFile("velmorant.exe", "old exe");
    installedFile("zom.pac", "old zom");
    installedFile("yk.pac", "old yk");  // no new copy: left alone
    ASSERT_TRUE(SetFileAttributesA("c:\\Installed\\zom.pac",
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

    engine.runUpdate();

    // The times first: reading the content touches the last access time. The copy itself has
    // read the sources, so theirs may have moved on since they were written.
    for (const auto& [name, base] : {std::pair<std::string, uint64_t>{"velmorant.exe", when},
                                     {"zom.pac", when + 100},
                                     {"wix_6.pac", when + 200}}) {
        SCOPED_TRACE(name);
        std::vector<uint64_t> installedTimes = times("c:\\Installed\\" + name);
        EXPECT_EQ(installedTimes, times(sourceOf(name)));
        if (testbed::kKeepsCreationTimes) {
            EXPECT_EQ(installedTimes[0], base);
        }
        EXPECT_EQ(installedTimes[2], base + 2);
        EXPECT_EQ(testbed::attributesOf("c:\\Installed\\" + name),
                  static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    }
    EXPECT_EQ(engine.sourceDir, testbed::programFolder());
    EXPECT_EQ(installed("velmorant.exe"), "new exe");
    EXPECT_EQ(installed("zom.pac"), std::string(200000, 'z'));
    EXPECT_EQ(installed("wix_6.pac"), "new wix 6");
    EXPECT_EQ(installed("yk.pac"), "old yk");
    EXPECT_EQ(installed("notlisted.pac"), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCompleted);
    EXPECT_EQ(boxes[0].caption, "終了");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
}

// An installed file without a new copy keeps its content and still has its attributes made normal.
TEST_F(UpdateTest, EverySourceMissingStillCompletes) {
    installedFile("zom.pac", "old zom");
    ASSERT_TRUE(SetFileAttributesA("c:\\Installed\\zom.pac",
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    engine.runUpdate();
    EXPECT_EQ(installed("zom.pac"), "old zom");
    EXPECT_EQ(testbed::attributesOf("c:\\Installed\\zom.pac"),
              static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCompleted);
}

TEST_F(UpdateTest, BothListsEmptyOnlyReports) {
    const char* none[] = {nullptr};
    engine.installFiles = engine.copyStringList(engine.installFiles, none);
    engine.updateFiles = engine.copyStringList(engine.updateFiles, none);
    engine.runUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCompleted);
}

TEST_F(UpdateTest, AReadOnlyInstalledFileReceivesTheNewContent) {
    newFile("zom.pac", "new zom", 132000000000000000);
    installedFile("zom.pac", "old zom");
    ASSERT_TRUE(SetFileAttributesA("c:\\Installed\\zom.pac", FILE_ATTRIBUTE_READONLY));
    engine.runUpdate();
    EXPECT_EQ(installed("zom.pac"), "new zom");
    EXPECT_EQ(testbed::attributesOf("c:\\Installed\\zom.pac"),
              static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCompleted);
}

// A file that cannot be replaced is named, the others still arrive, and no completion is claimed.
TEST_F(UpdateTest, AFileThatCannotBeReplacedIsNamed) {
    newFile("zom.pac", "new zom", 132000000000000000);
    newFile("tuv.pac", "new tuv", 132000000000000000);
    installedFile("zom.pac", "old zom");
    FileHandle held(CreateFileA("c:\\Installed\\zom.pac", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    engine.runUpdate();
    held.close();
    EXPECT_EQ(installed("zom.pac"), "old zom");
    EXPECT_EQ(installed("tuv.pac"), "new tuv");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "zom.pac\nをアップデートできませんでした。\nアップデートは完了していません。");
    EXPECT_EQ(boxes[0].caption, "確認");
}

#ifndef _WIN32
struct StandinOnlyUpdateTest : UpdateTest {};

const std::string kRefused =
    "ヴェルモラント\nをアップデートできませんでした。\nアップデートは完了していません。";

// The update takes its files from beside the program and puts them into a full install folder,
// or refuses: never another folder on either side.
TEST_F(StandinOnlyUpdateTest, ItRefusesWhereItWouldReachAnotherFolder) {
    struct Row {
        const char* name;
        std::string programFolder;  // inside the machine root
        const char* installDir;
        std::string stray = "drive_c/velmorant.exe";  // where a wrong update would write
    } rows[] = {
        {"a program path that does not fit", "drive_c/" + std::string(250, 'p'), "c:\\Installed"},
        {"no install folder in the record", "drive_c/Game", ""},
        {"a relative install folder", "drive_c/Game", "Installed"},
        {"a folder on the current drive", "drive_c/Game", "\\Installed"},
        {"a folder that climbs out of itself", "drive_c/Game", "c:\\Installed\\.."},
        {"a folder that climbs out and back", "drive_c/Game", "c:\\Installed\\..\\Installed"},
        {"a folder named through \".\"", "drive_c/Game", "c:\\.\\Installed"},
        // The added backslash would complete the lead byte into \x83\x5C, "ソ".
        {"a folder ending in a lone lead byte", "drive_c/Game", "c:\\Installed\x83",
         standin::utf8(u8"drive_c/Installedソvelmorant.exe")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        standin::setModulePath(machine.path(row.programFolder + "/update.exe"));
        machine.writeFile(row.programFolder + "/VELMORANT/velmorant.exe", "new exe");
        machine.writeFile("drive_c/VELMORANT/velmorant.exe", "stray exe");
        installedFile("velmorant.exe", "old exe");
        SetCurrentDirectoryA("c:\\");
        strcpy(engine.installDir, row.installDir);
        engine.runUpdate();
        EXPECT_EQ(installed("velmorant.exe"), "old exe");
        EXPECT_EQ(machine.readFile(row.stray), "");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kRefused);
        EXPECT_EQ(boxes[0].caption, "確認");
    }
}

// Each row: what goes wrong, and the file named for it; the files after it still arrive. A
// source that cannot be looked at may be there: it is named rather than passed over. A flush that
// fails leaves no completion box: what it would report is not known to be on the disk.
TEST_F(StandinOnlyUpdateTest, AFileWhoseTimesOrCopyFailIsNamed) {
    struct Row {
        const char* name;
        const char* settings;
        bool replaced;
        const char* named;
    } rows[] = {
        // The copy carries the times to the disk: without them it replaces nothing.
        {"its source's times cannot be read", "fail GetFileTime 5 call 1\n", false, "zom.pac"},
        {"the copy's times cannot be set", "fail SetFileTime 5 call 1\n", false, "zom.pac"},
        // Given once more after the replace, where the file system may have changed them.
        {"the source's times cannot be read again", "fail GetFileTime 5 call 2\n", true, "zom.pac"},
        {"the times cannot be set again", "fail SetFileTime 5 call 2\n", true, "zom.pac"},
        {"the first source cannot be looked at", "fail GetFileAttributesA 5 call 1\n", true,
         "velmorant.exe"},
        {"the copy cannot be flushed", "fail FlushFileBuffers 112 call 1\n", false, "zom.pac"},
        // After both copies, the folder that received them.
        {"the folder's names cannot be flushed", "fail FlushFileBuffers 112 call 3\n", true,
         "zom.pac"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        newFile("zom.pac", "new zom", 132000000000000000);
        newFile("tuv.pac", "new tuv", 132000000000000000);
        installedFile("zom.pac", "old zom");
        installedFile("tuv.pac", "old tuv");
        machine.writeFile("settings", row.settings);
        standin::resetCallCounts();
        engine.runUpdate();
        machine.writeFile("settings", "");
        EXPECT_EQ(installed("zom.pac"), row.replaced ? "new zom" : "old zom");
        EXPECT_EQ(installed("zom.pac.~tmp"), "");
        EXPECT_EQ(installed("tuv.pac"), "new tuv");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  std::string(row.named) +
                      "\nをアップデートできませんでした。\nアップデートは完了していません。");
    }
}

// A file absent from the update folder is not the update's concern, even where its path would
// not fit.
TEST_F(StandinOnlyUpdateTest, AnAbsentFileIsNotNamedWhateverItsPath) {
    standin::setModulePath(machine.path("drive_c/" + std::string(235, 'p') + "/update.exe"));
    engine.runUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCompleted);
}

// The whole-file copy gives the copy the source's read-only attribute; a copy that is then found
// wanting is deleted all the same, and a killed run's temporary files go with the next update.
TEST_F(StandinOnlyUpdateTest, NoTemporaryFileIsLeft) {
    newFile("zom.pac", "new zom", 132000000000000000);
    ASSERT_TRUE(SetFileAttributesA(sourceOf("zom.pac").c_str(), FILE_ATTRIBUTE_READONLY));
    installedFile("zom.pac", "old zom");
    installedFile("hep.pac.~tmp", "left by a killed run");
    ASSERT_TRUE(SetFileAttributesA("c:\\Installed\\hep.pac.~tmp", FILE_ATTRIBUTE_READONLY));
    // The block copy fails, the whole-file copy arrives short.
    machine.writeFile("settings", "fail fwrite 112\n");
    standin::failHostWrites(3, ENOSPC);
    engine.runUpdate();
    standin::clearHostFaults();
    EXPECT_EQ(installed("zom.pac"), "old zom");
    EXPECT_EQ(GetFileAttributesA("c:\\Installed\\zom.pac.~tmp"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("c:\\Installed\\hep.pac.~tmp"), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "zom.pac\nをアップデートできませんでした。\nアップデートは完了していません。");
}

TEST_F(StandinOnlyUpdateTest, AFullDiskKeepsTheInstalledFileAndSaysTheUpdateDidNotComplete) {
    newFile("zom.pac", std::string(300000, 'n'), 132000000000000000);
    installedFile("zom.pac", std::string(250000, 'o'));
    standin::failHostWrites(100000, ENOSPC);
    engine.runUpdate();
    standin::clearHostFaults();
    EXPECT_EQ(installed("zom.pac"), std::string(250000, 'o'));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "zom.pac\nをアップデートできませんでした。\nアップデートは完了していません。");
}
#endif

// Without the install folder nothing can be opened: the first listed file with a new copy is
// named, and nothing past it is touched.
TEST_F(UpdateTest, AMissingInstallFolderIsReported) {
    strcpy(engine.installDir, "c:\\Gone");
    newFile("velmorant.exe", "new exe", 132000000000000000);
    engine.runUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "velmorant.exe\nをアップデートできませんでした。\nアップデートは完了していません。");
}

// An install folder of 259 bytes cannot hold a file's path: the file is named, and nothing is
// written outside the path buffers.
TEST_F(UpdateTest, AnInstallPathThatDoesNotFitFailsItsFile) {
    memset(engine.installDir, 'd', 259);
    engine.installDir[0] = 'c';
    engine.installDir[1] = ':';
    engine.installDir[2] = '\\';
    engine.installDir[259] = '\0';
    newFile("velmorant.exe", "new exe", 132000000000000000);
    engine.runUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "velmorant.exe\nをアップデートできませんでした。\nアップデートは完了していません。");
}

}  // namespace
