// The engine record: its defaults, its lists and the search for the install medium.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"

namespace {

// Pins every value a record holds before initialise() runs; a change to the constructor's defaults
// shows here first.
TEST(SetupEngineRecord, StartsWithItsDefaults) {
    SetupEngine engine;
    EXPECT_STREQ(engine.installBase, "c:\\Program Files");
    EXPECT_EQ(engine.endIndex, 9999);
    EXPECT_EQ(engine.volumeLabelCount, 1);
    for (uint8_t flag : engine.selected) EXPECT_EQ(flag, 1);
    EXPECT_EQ(engine.installFiles, nullptr);
    EXPECT_EQ(engine.installKey, nullptr);
    EXPECT_EQ(engine.cancelState, CancelState::None);
    EXPECT_STREQ(engine.sourceDir, "");
    EXPECT_EQ(engine.installed, 0);
}

// Only the exact value 1 counts as copying; 2 and -1 show that this is not a plain non-zero test.
TEST(SetupEngineRecord, IsCopyingOnlyForOne) {
    SetupEngine engine;
    for (int32_t value : {0, 1, 2, -1}) {
        engine.copying = value;
        EXPECT_EQ(engine.isCopying(), value == 1) << value;
    }
}

// A slot holds 31 characters and a terminator. The 31-character entry fits whole, the 32-character
// one is cut to its first 31, and an empty slot ends the list.
TEST(StringLists, CopyKeepsOrderAndEndsWithAnEmptySlot) {
    SetupEngine engine;
    const char thirtyOne[] = "abcdefghijklmnopqrstuvwxyz01234";
    const char thirtyTwo[] = "abcdefghijklmnopqrstuvwxyz012345";
    const char* config[] = {"first", thirtyOne, thirtyTwo, nullptr};
    StringList list = engine.copyStringList(nullptr, config);
    EXPECT_STREQ(list[0], "first");
    EXPECT_STREQ(list[1], thirtyOne);
    // The terminator lands in the slot's last byte, index 31.
    EXPECT_EQ(list[1][31], '\0');
    EXPECT_STREQ(list[2], thirtyOne);  // cut to the slot
    EXPECT_STREQ(list[3], "");

    const char* empty[] = {nullptr};
    // The old list passed in is freed before copying. A list with no entries still yields its
    // single empty end slot.
    list = engine.copyStringList(list, empty);  // frees the old list
    EXPECT_STREQ(list[0], "");
    freeStringList(list);
    // Freeing a null list must be accepted.
    freeStringList(nullptr);
}

TEST_F(EngineTest, InitialiseCopiesTheListsWithTheExecutableFirst) {
    initialise();
    EXPECT_STREQ(engine.installFiles[0], "velmorant.exe");
    size_t count = 0;
    while (engine.installFiles[count][0]) ++count;
    EXPECT_EQ(count, 18u);
    EXPECT_STREQ(engine.updateFiles[0], "zom_2.pac");
    EXPECT_STREQ(engine.volumeLabels[0], "VELMORANT");
    EXPECT_STREQ(engine.volumeLabels[1], "");
    EXPECT_STREQ(engine.makerName, "VANTRE");
    EXPECT_STREQ(engine.productTitle, productTitle);
    // The record key lies under SOFTWARE\VANTRE, the parent TestMachine clears before and after
    // each test.
    EXPECT_STREQ(engine.recordKey, "SOFTWARE\\VANTRE\\ヴェルモラント");
    EXPECT_EQ(engine.requiredMegabytes, 3570u);
}

// Without a disc the source is the product folder beside the program, wherever that is.
TEST_F(EngineTest, WithoutADiscTheSourceIsBesideTheProgram) {
    // With no disc found, the source is the program folder plus "\VELMORANT", and moduleDir keeps
    // the program folder.
    initialise();
    EXPECT_EQ(engine.sourceDir, testbed::programFolder() + "\\VELMORANT");
    EXPECT_EQ(engine.moduleDir, testbed::programFolder());
}

#ifndef _WIN32
// Each row is a machine: its drives, the files on them, and where the source is found.
struct SourceCase {
    const char* name;
    // Drive lines appended after kFixedC, each giving letter, type, label and host folder; a label
    // of "-" is an unreadable volume.
    const char* drives;
    // Host names relative to the machine root, each written with the content "probe".
    std::vector<const char*> files;
    // The expected sourceDir; kProgramSource marks the fallback.
    const char* sourceDir;
};

// Every row's machine gets a fixed C: drive with an empty label, backed by drive_c, where the
// program lives.
const char kFixedC[] = "c: fixed \"\" drive_c\n";
const char kProgramSource[] = "C:\\Game\\VELMORANT";

// The rows pin these rules. Only CD-ROM drives from c: to z: are examined, in letter order
// whatever the line order. The label must match the first label in the same case, while the folder
// and probe file match in any case. The probe file must exist. A volume whose label cannot be read
// is judged by the label left by the drive before it, fixed or not.
const SourceCase kSourceCases[] = {
    {"no CD-ROM drive", "", {}, kProgramSource},
    {"matching disc in e:",
     "e: cdrom VELMORANT disc_e\n",
     {"disc_e/VELMORANT/velmorant.exe"},
     "e:\\VELMORANT"},
    {"names on the disc in another case",
     "e: cdrom VELMORANT disc_e\n",
     {"disc_e/velmorant/VELMORANT.EXE"},
     "e:\\VELMORANT"},
    {"label in lowercase",
     "e: cdrom velmorant disc_e\n",
     {"disc_e/VELMORANT/velmorant.exe"},
     kProgramSource},
    {"fixed disk with the label",
     "e: fixed VELMORANT disc_e\n",
     {"disc_e/VELMORANT/velmorant.exe"},
     kProgramSource},
    {"matching disc without the probe file",
     "e: cdrom VELMORANT disc_e\n",
     {"disc_e/VELMORANT/readme.txt"},
     kProgramSource},
    {"probe missing in e:, present in g:",
     "e: cdrom VELMORANT disc_e\ng: cdrom VELMORANT disc_g\n",
     {"disc_e/VELMORANT/readme.txt", "disc_g/VELMORANT/velmorant.exe"},
     "g:\\VELMORANT"},
    {"two matching discs",
     "g: cdrom VELMORANT disc_g\ne: cdrom VELMORANT disc_e\n",
     {"disc_e/VELMORANT/velmorant.exe", "disc_g/VELMORANT/velmorant.exe"},
     "e:\\VELMORANT"},
    {"discs in a: and b: are never examined",
     "a: cdrom VELMORANT disc_a\nb: cdrom VELMORANT disc_b\n",
     {"disc_a/VELMORANT/velmorant.exe", "disc_b/VELMORANT/velmorant.exe"},
     kProgramSource},
    {"z: is the last drive examined",
     "z: cdrom VELMORANT disc_z\n",
     {"disc_z/VELMORANT/velmorant.exe"},
     "z:\\VELMORANT"},
    {"empty drive: no disc to read", "e: cdrom VELMORANT disc_e\n", {}, kProgramSource},
    {"unreadable volume takes the label left by the drive before it",
     "d: cdrom VELMORANT disc_d\ne: cdrom - disc_e\n",
     {"disc_d/readme.txt", "disc_e/VELMORANT/velmorant.exe"},
     "e:\\VELMORANT"},
    {"unreadable volume after another label",
     "d: cdrom OTHER disc_d\ne: cdrom - disc_e\n",
     {"disc_d/readme.txt", "disc_e/VELMORANT/velmorant.exe"},
     kProgramSource},
    {"a fixed drive's label is left for the next drive too",
     "d: fixed VELMORANT disc_d\ne: cdrom - disc_e\n",
     {"disc_d/readme.txt", "disc_e/VELMORANT/velmorant.exe"},
     "e:\\VELMORANT"},
};

TEST_F(StandinOnlyEngineTest, SourceSearch) {
    for (const SourceCase& row : kSourceCases) {
        SCOPED_TRACE(row.name);
        // A fresh machine per row, so no drive or file from one row reaches the next.
        standin::TestMachine rowMachine;
        // Set before initialise, which reads the module path to find the program folder.
        standin::setModulePath(rowMachine.path("drive_c/Game/update.exe"));
        rowMachine.writeFile("drives", std::string(kFixedC) + row.drives);
        rowMachine.writeFile("drive_c/Game/update.exe", "");
        for (const char* file : row.files) rowMachine.writeFile(file, "probe");
        // A fresh record per row; the fixture's engine is not used here.
        SetupEngine fresh;
        fresh.initialise(installList(), updateFiles, volumeLabels, nullptr, nullptr, makerName,
                         productTitle, productFolder, registryKey, requiredMegabytesSetting);
        EXPECT_STREQ(fresh.sourceDir, row.sourceDir);
        bool fellBack = strcmp(row.sourceDir, kProgramSource) == 0;
        // moduleDir is filled only when the search falls back to the program folder; a disc found
        // leaves it empty.
        EXPECT_STREQ(fresh.moduleDir, fellBack ? "C:\\Game" : "");
        // Frees the copied lists before the next row builds its own.
        fresh.release();
    }
}

// Only labels[0] is compared. The disc labelled SECOND is passed over although SECOND is in the
// list, so the source falls back.
TEST_F(StandinOnlyEngineTest, OnlyTheFirstLabelSlotIsCompared) {
    machine.writeFile("drives", std::string(kFixedC) + "e: cdrom SECOND disc_e\n");
    machine.writeFile("disc_e/VELMORANT/velmorant.exe", "");
    const char* labels[] = {"FIRST", "SECOND", nullptr};
    engine.initialise(installList(), updateFiles, labels, nullptr, nullptr, makerName, productTitle,
                      productFolder, registryKey, 0);
    EXPECT_STREQ(engine.sourceDir, kProgramSource);
}

// With no labels, the first slot is the empty end slot, and it matches a volume whose label is
// empty.
TEST_F(StandinOnlyEngineTest, AnEmptyLabelListMatchesAnEmptyLabel) {
    machine.writeFile("drives", std::string(kFixedC) + "e: cdrom \"\" disc_e\n");
    machine.writeFile("disc_e/VELMORANT/velmorant.exe", "");
    const char* labels[] = {nullptr};
    engine.initialise(installList(), updateFiles, labels, nullptr, nullptr, makerName, productTitle,
                      productFolder, registryKey, 0);
    EXPECT_STREQ(engine.sourceDir, "e:\\VELMORANT");
}

// The program's folder is cut at its last separator, never at the second byte of a character.
TEST_F(StandinOnlyEngineTest, ProgramFolderWithDoubleByteNames) {
    standin::setModulePath(machine.path(standin::utf8(u8"drive_c/表示/ソ.exe")));
    initialise();
    EXPECT_STREQ(engine.moduleDir, "C:\\表示");
    EXPECT_STREQ(engine.sourceDir, "C:\\表示\\VELMORANT");
}

// moduleDir is "C:\" (3) + 125 + "\" (1) + 125 = 254 characters. Adding "\VELMORANT" (10) makes
// 264, too long for the source, so sourceDir stays empty while moduleDir is kept.
TEST_F(StandinOnlyEngineTest, AProgramFolderTooLongForTheSourceLeavesItEmpty) {
    std::string folder = "drive_c/" + std::string(125, 'a') + "/" + std::string(125, 'b');
    standin::setModulePath(machine.path(folder + "/u"));
    initialise();
    EXPECT_EQ(strlen(engine.moduleDir), 254u);
    EXPECT_STREQ(engine.sourceDir, "");
}

TEST_F(StandinOnlyEngineTest, AProgramPathTooLongForTheBufferIsNotCut) {
    std::string folder = "drive_c/" + std::string(200, 'a') + "/" + std::string(100, 'b');
    standin::setModulePath(machine.path(folder + "/update.exe"));
    initialise();
    EXPECT_STREQ(engine.moduleDir, "");
    EXPECT_STREQ(engine.sourceDir, "");
}

// Each drive type in the drives file maps to its DriveClass; h:, which has no line, gives
// DriveNone.
TEST_F(StandinOnlyEngineTest, ClassifyDriveMapsEveryType) {
    machine.writeFile("drives",
                      "c: fixed \"\" drive_c\nd: cdrom X d\ne: removable X e\nf: ramdisk X f\n"
                      "g: remote X g\n");
    struct Row {
        const char* root;
        DriveClass expected;
    } rows[] = {{"c:\\", DriveFixed},   {"d:\\", DriveCdRom},   {"e:\\", DriveRemovable},
                {"f:\\", DriveRamDisk}, {"g:\\", DriveNetwork}, {"h:\\", DriveNone}};
    for (const Row& row : rows) {
        char label[MAX_PATH] = "kept";
        EXPECT_EQ(engine.classifyDrive(row.root, label, sizeof label), row.expected) << row.root;
    }
}
#endif

TEST_F(EngineTest, ReleaseWithoutListsStillClosesTheKey) {
    // Opens the install key, so release has one to close.
    ASSERT_TRUE(engine.createInstallKey(registryKey));
    // Only one list is filled; the others stay null, and release must cope with that.
    engine.installFiles = engine.copyStringList(nullptr, updateFiles);
    engine.release();
    engine.installFiles = nullptr;  // release frees the lists but leaves the fields
    EXPECT_EQ(engine.installKey, nullptr);
}

}  // namespace
