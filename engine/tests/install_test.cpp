// The install and the uninstall on the stand-in: the free-space check, the folders, the undoing
// of a failed copy or record, and what an uninstall leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "platform/standin/test_machine.h"
#include "platform/user.h"

namespace {

// One message box as it was shown, kept in order so tests can check both the text and the buttons
// asked for.
struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

// The answerer records every box. It answers yes/no boxes with answer, which is IDYES unless a
// test changes it, and any other box with IDOK. The destructor clears the answerer so that it
// cannot call into a fixture that is gone.
struct InstallTest : EngineTest {
    InstallTest() {
        standin::setMessageBoxAnswerer(
            [this](HWND, const std::string& text, const std::string& caption, UINT type) {
                boxes.push_back(Box{text, caption, type});
                return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
            });
    }
    ~InstallTest() override { standin::setMessageBoxAnswerer(nullptr); }

    // A CD-ROM in q: with the files of both lists, and room enough on c:.
    void SetUp() override {
        // c: is fixed and has no label, d: is fixed and labelled DATA, and q: is a CD-ROM labelled
        // VELMORANT kept in the host folder cdrom.
        machine.writeFile(
            "drives", "c: fixed \"\" drive_c\nd: fixed DATA drive_d\nq: cdrom VELMORANT cdrom\n");
        machine.writeFile("drive_c/Program Files/.keep", "");
        machine.writeFile("drive_d/.keep", "");
        machine.writeFile("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/.keep", "");
        // Both lists end in a null entry. Each listed file is put on the disc with the content
        // "content of " plus its name, so a test can tell which source a copied file came from.
        for (const char* const* list :
             {installList(), static_cast<const char* const*>(updateFiles)}) {
            for (size_t i = 0; list[i]; ++i) {
                machine.writeFile(std::string("cdrom/VELMORANT/") + list[i],
                                  std::string("content of ") + list[i]);
            }
        }
        // 5000 free megabytes on c: and d:, above the 3570 an install needs. initialise must find
        // the disc at q:, or the tests that follow would check nothing.
        machine.writeFile("settings", "freespace c: 5000\nfreespace d: 5000\n");
        initialise();
        ASSERT_STREQ(engine.sourceDir, "q:\\VELMORANT");
    }

    // Looks on the host, so a file counts whatever its attributes or sharing.
    bool exists(const std::string& hostName) {
        struct stat info;
        return stat(machine.path(hostName).c_str(), &info) == 0;
    }

    std::vector<Box> boxes;
    int answer = IDYES;
};

// Host paths of the default install folder and of the product's Start-menu group, each ending in a
// slash for names to be appended.
const char kInstalled[] = "drive_c/Program Files/VANTRE/VELMORANT/";
const char kPrograms[] = "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VANTRE/";

// A full install with every answer yes. The default folder is taken, files from both lists are
// copied, and three shortcuts are made. A separate engine can read the record back. Exactly two
// boxes are shown.
TEST_F(InstallTest, InstallsTheFilesTheRecordAndTheShortcuts) {
    ASSERT_TRUE(engine.runInstall());
    EXPECT_STREQ(engine.installDir, "c:\\Program Files\\VANTRE\\VELMORANT");
    EXPECT_EQ(engine.installed, 1);
    EXPECT_EQ(machine.readFile(std::string(kInstalled) + "zom.pac"), "content of zom.pac");
    EXPECT_EQ(machine.readFile(std::string(kInstalled) + "Rzom.zip"), "content of Rzom.zip");
    const std::string programs =
        "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VANTRE/";
    EXPECT_TRUE(exists(programs + standin::utf8(u8"ヴェルモラント/ヴェルモラント.lnk")));
    EXPECT_TRUE(exists(programs + standin::utf8(u8"ヴェルモラント/README.lnk")));
    EXPECT_TRUE(exists(programs + standin::utf8(u8"ヴェルモラント/アンインストール.lnk")));
    SetupEngine reread;
    giveRecordKey(reread);
    ASSERT_TRUE(reread.readInstallRecord());
    EXPECT_STREQ(reread.installDir, "c:\\Program Files\\VANTRE\\VELMORANT");
    EXPECT_STREQ(reread.sourceDir, "q:\\VELMORANT");
    // The folder question, then the completion.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              "c:\\Program Files\\VANTRE\\VELMORANT\nフォルダを作成します。\nよろしいですか？");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(boxes[1].text, "インストールが完了しました。");
    EXPECT_EQ(boxes[1].caption, "終了");
}

// Each row: the free megabytes of drive c: against the 3570 the install needs.
TEST_F(InstallTest, FreeSpaceDecides) {
    // Exactly 3570 free megabytes is enough and 3569 is not. A missing c:\Program Files still has
    // its drive's space read.
    struct Row {
        const char* settings;
        bool goesOn;
        bool baseMade = true;  // c:\Program Files is there; else its drive's space counts
    } rows[] = {
        {"freespace c: 3570\n", true},         {"freespace c: 3569\n", false},
        {"freespace c: 3570\n", true, false},  {"freespace c: 3569\n", false, false},
        {"fail GetDiskFreeSpaceExA\n", false},  // a query that fails finds no room
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.settings) +
                     (row.baseMade ? "" : " without c:\\Program Files"));
        // Program Files is removed at the start of each row so the baseMade rows can choose
        // whether it is there.
        std::filesystem::remove_all(machine.path("drive_c/Program Files"));
        if (row.baseMade) machine.writeFile("drive_c/Program Files/.keep", "");
        machine.writeFile("settings", row.settings);
        boxes.clear();
        // An install with enough room would go on to copy. The No at the folder question stops it,
        // so every row fails and only the first box tells the rows apart.
        answer = IDNO;  // stops a going install at the folder question
        EXPECT_FALSE(engine.runInstall());
        ASSERT_FALSE(boxes.empty());
        if (row.goesOn) {
            EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        } else {
            // The box shows the free megabytes that were found: 3569 for the freespace rows, and 0
            // when the query failed.
            int free = row.settings[0] == 'f' && row.settings[1] == 'r' ? 3569 : 0;
            EXPECT_EQ(boxes[0].text,
                      "c:\\ ドライブの空き容量が足りません。\n今現在のドライブの容量は " +
                          std::to_string(free) +
                          "Mです。\nインストールするには 約3570Mの容量が必要です。");
            EXPECT_EQ(boxes.size(), 1u);
        }
    }
}

// Each row: an install base, and the folders that must and must not exist afterwards.
// The user chooses an existing folder, whose drive's free space is read.
TEST_F(InstallTest, InstallBaseForms) {
    // Existing folders on d: with names of multi-byte characters. The rows also cover a base that
    // ends in a backslash and an upper-case drive letter.
    machine.writeFile(standin::utf8(u8"drive_d/ソフト/.keep"), "");
    machine.writeFile(standin::utf8(u8"drive_d/データ表/.keep"), "");
    struct Row {
        const char* base;
        const char* installDir;
        std::string made;
    } rows[] = {
        {"c:\\Program Files\\", "c:\\Program Files\\VANTRE\\VELMORANT", kInstalled},
        {"D:\\ソフト", "D:\\ソフト\\VANTRE\\VELMORANT",
         standin::utf8(u8"drive_d/ソフト/VANTRE/VELMORANT")},
        {"D:\\データ表", "D:\\データ表\\VANTRE\\VELMORANT",
         standin::utf8(u8"drive_d/データ表/VANTRE/VELMORANT")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        strcpy(engine.installBase, row.base);
        EXPECT_TRUE(engine.runInstall());
        EXPECT_STREQ(engine.installDir, row.installDir);
        EXPECT_TRUE(exists(row.made));
        EXPECT_TRUE(exists(row.made + "/zom.pac"));
        // The record and the Start-menu entries are taken away after each row so the next row
        // installs as on a fresh machine.
        engine.deleteInstallRecord(engine.recordKey);
        engine.removeStartMenuEntries();
    }
    // Only the folders of the paths: no folder named after the first byte of ソ.
    std::vector<std::string> names;
    // Lists drive_d itself, .keep included, to compare the whole set of folders the rows made.
    for (const auto& entry : std::filesystem::directory_iterator(machine.path("drive_d"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".keep", standin::utf8(u8"ソフト"),
                                               standin::utf8(u8"データ表")}));
}

// After a No, no folder is made. The second box is an OK-only warning that names the folder.
TEST_F(InstallTest, NoToTheFolderQuestionMakesNothing) {
    answer = IDNO;
    EXPECT_FALSE(engine.runInstall());
    EXPECT_FALSE(exists("drive_c/Program Files/VANTRE"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text,
              "c:\\Program Files\\VANTRE\\VELMORANT フォルダを作成できませんでした。");
    EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
}

// A folder that already exists needs no question, so the completion is the only box.
TEST_F(InstallTest, AnExistingFolderIsNotAskedFor) {
    machine.writeFile(std::string(kInstalled) + "own.txt", "mine");
    EXPECT_TRUE(engine.runInstall());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "インストールが完了しました。");
}

// wix_2.pac, left by an earlier update and listed, must go with the rest. own.txt is not listed
// and stays.
TEST_F(InstallTest, ACancelledCopyDeletesTheListedFilesAndKeepsTheFolders) {
    machine.writeFile(std::string(kInstalled) + "wix_2.pac", "from an earlier update");
    machine.writeFile(std::string(kInstalled) + "own.txt", "mine");
    {
        // A cancel is asked for at the first host write of the install, only while nothing else is
        // in progress, so the copy meets Requested partway through.
        standin::WatchedHostWrites cancelAtTheFirstWrite([this](uint64_t) {
            if (engine.cancelState == CancelState::None)
                engine.cancelState = CancelState::Requested;
        });
        EXPECT_FALSE(engine.runInstall());
    }
    EXPECT_EQ(engine.installed, 0);
    for (const char* const* list : {installList(), static_cast<const char* const*>(updateFiles)}) {
        for (size_t i = 0; list[i]; ++i)
            EXPECT_FALSE(exists(std::string(kInstalled) + list[i])) << list[i];
    }
    EXPECT_EQ(machine.readFile(std::string(kInstalled) + "own.txt"), "mine");
    EXPECT_FALSE(recordReads());
}

// The files are copied, then the record write fails. The copied files and the key must both be
// removed.
TEST_F(InstallTest, AFailedRecordDeletesTheFilesAndTheKey) {
    machine.writeFile("settings", "freespace c: 5000\nfail RegSetValueExA 5\n");
    EXPECT_FALSE(engine.runInstall());
    EXPECT_FALSE(exists(std::string(kInstalled) + "zom.pac"));
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(engine.installed, 0);
}

// Nothing of the product is left: no listed file, no temporary file, no record, no shortcut.
void expectNothingInstalled(InstallTest& test) {
    for (const char* const* list : {installList(), static_cast<const char* const*>(updateFiles)}) {
        for (size_t i = 0; list[i]; ++i) {
            EXPECT_FALSE(test.exists(std::string(kInstalled) + list[i])) << list[i];
            EXPECT_FALSE(test.exists(std::string(kInstalled) + list[i] + ".~tmp")) << list[i];
        }
    }
    EXPECT_FALSE(
        test.exists(std::string(kPrograms) + standin::utf8(u8"ヴェルモラント/ヴェルモラント.lnk")));
    EXPECT_FALSE(
        test.exists(std::string(kPrograms) + standin::utf8(u8"ヴェルモラント/README.lnk")));
    EXPECT_FALSE(recordReads());
    EXPECT_EQ(test.engine.installed, 0);
}

// A selected file that cannot be copied whole fails the install as an abort does, and the box
// names it.
TEST_F(InstallTest, AFileThatCannotBeCopiedFailsTheInstallAndIsNamed) {
    // Each row breaks velmorant.exe's copy in a different way: every replace refused, the disc
    // unreadable both by blocks and by a whole-file copy, a folder sitting on the temporary name,
    // or a flush that fails. The last box must name velmorant.exe.
    struct Row {
        const char* name;
        const char* settings;
        bool temporaryTaken = false;  // something no deletion removes holds the temporary name
    } rows[] = {
        {"every replace refused", "fail MoveFileExA 32\n"},
        {"the disc unreadable", "fail fread 23\nfail CopyFileA 23\n"},
        {"the temporary file cannot be made", "", true},
        {"the copy cannot be flushed", "fail FlushFileBuffers 112\n"},
    };
    const std::string taken = std::string(kInstalled) + "velmorant.exe.~tmp";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        machine.writeFile("settings", std::string("freespace c: 5000\n") + row.settings);
        // A folder at the temporary name cannot be removed by a file deletion, so the copy cannot
        // make its temporary file.
        if (row.temporaryTaken) machine.writeFile(taken + "/.keep", "");
        // Call counts start again so that faults tied to a call number count from this run.
        standin::resetCallCounts();
        EXPECT_FALSE(engine.runInstall());
        // The blocking folder is removed before the checks, since expectNothingInstalled would
        // otherwise find a ".~tmp" entry.
        if (row.temporaryTaken) std::filesystem::remove_all(machine.path(taken));
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(
            boxes.back().text,
            "velmorant.exe\nをインストールできませんでした。\nインストールは完了していません。");
        EXPECT_EQ(boxes.back().caption, "確認");
        expectNothingInstalled(*this);
    }
}

// hep.pac is listed. Its absence fails the install and the box names it.
TEST_F(InstallTest, AFileMissingOnTheDiscFailsTheInstall) {
    // Taken off the disc's folder on the host: the disc itself takes no deletion.
    ASSERT_EQ(unlink(machine.path("cdrom/VELMORANT/hep.pac").c_str()), 0);
    EXPECT_FALSE(engine.runInstall());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text,
              "hep.pac\nをインストールできませんでした。\nインストールは完了していません。");
    expectNothingInstalled(*this);
}

// A failed Start-menu step leaves the files, the record and whatever entries were made: the
// setup then offers the uninstall, which takes all of it away.
TEST_F(InstallTest, AFailedStartMenuStepKeepsTheFilesAndTheRecord) {
    struct Row {
        const char* name;
        const char* settings;
        const char* blocker;  // a folder where a shortcut would be saved
    } rows[] = {
        {"the second shortcut cannot be saved", "", "README.lnk"},
        {"the shell does not know its folder", "fail SHGetSpecialFolderPathA call 1\n", nullptr},
        {"the link object is refused", "fail CoCreateInstance 0x8007000E\n", nullptr},
    };
    // Each row fails one Start-menu step. The files and the record must remain, with installed 0.
    // An uninstall with the faults cleared must then leave nothing behind.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        machine.writeFile("settings", std::string("freespace c: 5000\n") + row.settings);
        // Call counts start again so that "call 1" means the first call of this run.
        standin::resetCallCounts();
        std::string blocker = std::string(kPrograms) + standin::utf8(u8"ヴェルモラント/") +
                              (row.blocker ? row.blocker : "");
        // A folder at README.lnk's path keeps that shortcut from being saved.
        if (row.blocker) machine.writeFile(blocker + "/.keep", "");
        EXPECT_FALSE(engine.runInstall());
        if (row.blocker) std::filesystem::remove_all(machine.path(blocker));
        EXPECT_EQ(engine.installed, 0);
        EXPECT_EQ(machine.readFile(std::string(kInstalled) + "zom.pac"), "content of zom.pac");
        EXPECT_EQ(machine.readFile(std::string(kInstalled) + "Rzom.zip"), "content of Rzom.zip");
        EXPECT_TRUE(recordReads());

        // The settings are emptied so no fault carries into the uninstall.
        machine.writeFile("settings", "");
        EXPECT_TRUE(engine.runUninstall());
        expectNothingInstalled(*this);
    }
}

// Temporary files that a killed copy left, read-only ones too, go with the next install or
// uninstall.
TEST_F(InstallTest, TemporaryFilesOfAKilledRunAreDeleted) {
    // Runs once for an install and once for an uninstall, the latter after a successful install.
    // One leftover temporary file is read-only, so its deletion must clear the attribute first.
    for (bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall ? "uninstall" : "install");
        if (uninstall) {
            ASSERT_TRUE(engine.runInstall());
        }
        machine.writeFile(std::string(kInstalled) + "hep.pac.~tmp", "half");
        machine.writeFile(std::string(kInstalled) + "Rzom.zip.~tmp", "half");
        ASSERT_TRUE(SetFileAttributesA("c:\\Program Files\\VANTRE\\VELMORANT\\hep.pac.~tmp",
                                       FILE_ATTRIBUTE_READONLY));
        EXPECT_TRUE(uninstall ? engine.runUninstall() : engine.runInstall());
        EXPECT_FALSE(exists(std::string(kInstalled) + "hep.pac.~tmp"));
        EXPECT_FALSE(exists(std::string(kInstalled) + "Rzom.zip.~tmp"));
    }
}

// A No to the uninstall question keeps everything and installed stays 1. A Yes removes the listed
// files, the Start-menu group and the record, and leaves save.dat, which is not listed.
TEST_F(InstallTest, UninstallAsksAndLeavesTheFolderAndUnlistedFiles) {
    ASSERT_TRUE(engine.runInstall());
    machine.writeFile(std::string(kInstalled) + "save.dat", "a saved game");
    boxes.clear();
    answer = IDNO;
    EXPECT_FALSE(engine.runUninstall());
    EXPECT_TRUE(exists(std::string(kInstalled) + "zom.pac"));
    EXPECT_EQ(engine.installed, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "ヴェルモラント のアンインストールを開始します。\n開始してもよろしいですか？");

    answer = IDYES;
    EXPECT_TRUE(engine.runUninstall());
    EXPECT_EQ(engine.installed, 0);
    EXPECT_FALSE(exists(std::string(kInstalled) + "zom.pac"));
    EXPECT_EQ(machine.readFile(std::string(kInstalled) + "save.dat"), "a saved game");
    EXPECT_FALSE(exists("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VANTRE"));
    EXPECT_FALSE(recordReads());
    EXPECT_EQ(boxes.back().text, "アンインストールが完了しました。");
}

// An uninstall that could not take everything away says so and keeps the record, so that the
// setup offers it again, also after a restart; run again, it completes.
TEST_F(InstallTest, AnUninstallThatLeavesAFileSaysSoAndCanBeRunAgain) {
    // Each row installs, then blocks one part of the uninstall: a listed file held open, a
    // shortcut held open, or the record's deletion failing. The uninstall must fail with installed
    // 1 and the record readable, and show the warning as its second box. A second run with nothing
    // blocked must complete.
    struct Row {
        const char* name;
        const char* heldOpen;  // by another program, without sharing
        const char* settings;
    } rows[] = {
        {"a listed file is in use", "c:\\Program Files\\VANTRE\\VELMORANT\\zom.pac", ""},
        {"a shortcut is in use",
         "c:\\ProgramData\\Microsoft\\Windows\\Start "
         "Menu\\Programs\\VANTRE\\ヴェルモラント\\README.lnk",
         ""},
        {"the record cannot be deleted", nullptr, "fail RegDeleteKeyA 5\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        machine.writeFile("settings", "freespace c: 5000\n");
        ASSERT_TRUE(engine.runInstall());
        boxes.clear();
        machine.writeFile("settings", row.settings);
        // Share mode 0, so any deletion of the held file fails while the handle is open.
        HANDLE held = row.heldOpen ? CreateFileA(row.heldOpen, GENERIC_READ, 0, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                   : INVALID_HANDLE_VALUE;
        if (row.heldOpen) {
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        EXPECT_FALSE(engine.runUninstall());
        // The handle is closed before the second run so that run can delete the file.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(engine.installed, 1);
        EXPECT_TRUE(recordReads());
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text,
                  "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストー"
                  "ルを行ってください。");
        EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));

        machine.writeFile("settings", "");
        boxes.clear();
        EXPECT_TRUE(engine.runUninstall());
        EXPECT_EQ(boxes.back().text, "アンインストールが完了しました。");
        expectNothingInstalled(*this);
    }
}

// A search for a listed file that fails tells nothing of the file: it is deleted all the same.
TEST_F(InstallTest, AFailedSearchDoesNotKeepAFileFromTheUninstall) {
    // Only the first FindFirstFileA call fails. The uninstall still reports completion and leaves
    // nothing.
    ASSERT_TRUE(engine.runInstall());
    machine.writeFile("settings", "fail FindFirstFileA 5 call 1\n");
    standin::resetCallCounts();
    boxes.clear();
    EXPECT_TRUE(engine.runUninstall());
    EXPECT_EQ(boxes.back().text, "アンインストールが完了しました。");
    expectNothingInstalled(*this);
}

// A record whose folder is not a whole full path of its own has its files nowhere the uninstall
// may look: it deletes nothing at all, and says the uninstall did not complete.
TEST_F(InstallTest, AnUninstallDeletesNothingOutsideItsOwnFolder) {
    struct Row {
        const char* name;
        const char* installDir;
        std::string reached;  // a file the joined names would reach
    } rows[] = {
        {"no folder", "", "drive_c/zom.pac"},
        {"a folder that climbs out", "c:\\Program Files\\VANTRE\\VELMORANT\\..\\..\\..\\Other",
         "drive_c/Other/zom.pac"},
        {"a folder named through \".\"", "c:\\.\\Other", "drive_c/Other/zom.pac"},
        {"a folder ending in a lone lead byte", "c:\\Other\x83",
         standin::utf8(u8"drive_c/Otherソzom.pac")},
    };
    // One install serves every row. Each row changes only the engine's installDir, so the record
    // on disk still names the real folder, and recordReads stays true.
    ASSERT_TRUE(engine.runInstall());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file that a join of the row's folder and a listed name would reach. It must keep its
        // content, as must the real install and its shortcuts.
        machine.writeFile(row.reached, "not the product's");
        strcpy(engine.installDir, row.installDir);
        boxes.clear();
        EXPECT_FALSE(engine.runUninstall());
        EXPECT_EQ(machine.readFile(row.reached), "not the product's");
        EXPECT_EQ(machine.readFile(std::string(kInstalled) + "zom.pac"), "content of zom.pac");
        EXPECT_TRUE(exists(std::string(kPrograms) + standin::utf8(u8"ヴェルモラント/README.lnk")));
        EXPECT_TRUE(recordReads());
        EXPECT_EQ(boxes.back().text,
                  "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストー"
                  "ルを行ってください。");
    }
}

// zom.pac is listed and read-only and is deleted anyway. other.pac is not listed and stays.
TEST_F(InstallTest, DeletingTheListedFilesClearsReadOnly) {
    machine.writeFile("drive_c/Somewhere/zom.pac", "x");
    machine.writeFile("drive_c/Somewhere/other.pac", "y");
    ASSERT_TRUE(SetFileAttributesA("c:\\Somewhere\\zom.pac", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(engine.deleteInstalledFiles("c:\\Somewhere"));
    EXPECT_FALSE(exists("drive_c/Somewhere/zom.pac"));
    EXPECT_TRUE(exists("drive_c/Somewhere/other.pac"));
}

}  // namespace
