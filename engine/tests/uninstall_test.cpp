// The uninstall of a product one of whose files is in use, on the stand-in and, under Wine, on
// Windows' own files: the record stays while anything is left, and the uninstall run again once
// the file is free takes everything away.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "platform/owners.h"
#include "platform/user.h"

namespace {

const char kFolder[] = "c:\\Games\\VELMORANT";
const char kUninstallFailed[] =
    "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストールを行ってください。";

bool exists(const std::string& windowsPath) {
    return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct UninstallTest : EngineTest {
    UninstallTest() {
        testbed::setMessageBoxAnswerer(
            [this](HWND, const std::string& text, const std::string&, UINT type) {
                boxes.push_back(text);
                return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
            });
    }
    ~UninstallTest() override { testbed::setMessageBoxAnswerer(nullptr); }

    // The product as an install leaves it: its files, the record and the Start-menu entries.
    void SetUp() override {
        initialise();
        for (const char* name : {"velmorant.exe", "zom.pac", "readme.txt"}) {
            machine.writeFile(std::string("drive_c/Games/VELMORANT/") + name, name);
        }
        strcpy(engine.installDir, kFolder);
        strcpy(engine.sourceDir, "c:\\Disc");
        ASSERT_TRUE(engine.writeInstallRecord());
        ASSERT_TRUE(engine.createStartMenuEntries(1));
        engine.installed = 1;
    }
    void TearDown() override {
        engine.removeStartMenuEntries();
        engine.deleteInstallRecord(engine.recordKey);
    }

    std::vector<std::string> boxes;
};

TEST_F(UninstallTest, AFileInUseKeepsTheRecordUntilTheUninstallCanFinish) {
    std::string held = std::string(kFolder) + "\\zom.pac";
    FileHandle file(CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    EXPECT_FALSE(engine.runUninstall());
    file.close();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], kUninstallFailed);
    EXPECT_EQ(engine.installed, 1);
    EXPECT_TRUE(exists(held));
    EXPECT_FALSE(exists(std::string(kFolder) + "\\velmorant.exe"));
    // The next start finds the record and offers the uninstall again.
    EXPECT_TRUE(recordReads());

    boxes.clear();
    EXPECT_TRUE(engine.runUninstall());
    EXPECT_EQ(boxes.back(), "アンインストールが完了しました。");
    EXPECT_EQ(engine.installed, 0);
    EXPECT_FALSE(exists(held));
    EXPECT_FALSE(recordReads());
}

#ifndef _WIN32
struct StandinOnlyUninstallTest : UninstallTest {};

// Each row: what a symbolic link under a listed name points to. The update puts the new file in
// the link's place and the uninstall deletes the link, each as with any other file; what the link
// points to is never touched.
TEST_F(StandinOnlyUninstallTest, ALinkUnderAListedNameIsUpdatedAndDeletedItself) {
    struct Row {
        const char* name;
        const char* target;  // in the machine root
        bool targetThere;
    } rows[] = {{"a read-only file elsewhere", "outside/zom.pac", true},
                {"a file that is gone", "outside/gone.pac", false}};
    const std::string link = machine.path("drive_c/Games/VELMORANT/zom.pac");
    machine.writeFile("drive_c/Game/VELMORANT/zom.pac", "new zom");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = machine.path(row.target);
        if (row.targetThere) {
            machine.writeFile(row.target, "not the product's");
            ASSERT_EQ(chmod(target.c_str(), 0444), 0);
        }
        auto linkTheName = [&] {
            unlink(link.c_str());
            return symlink(target.c_str(), link.c_str()) == 0;
        };
        ASSERT_TRUE(linkTheName());
        boxes.clear();
        engine.runUpdate();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), "アップデートが完了しました。");
        struct stat info;
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(machine.readFile("drive_c/Games/VELMORANT/zom.pac"), "new zom");

        ASSERT_TRUE(linkTheName());
        boxes.clear();
        EXPECT_TRUE(engine.runUninstall());
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), "アンインストールが完了しました。");
        EXPECT_NE(lstat(link.c_str(), &info), 0);
        EXPECT_FALSE(recordReads());
        if (row.targetThere) {
            ASSERT_EQ(stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0444u);
            EXPECT_EQ(machine.readFile(row.target), "not the product's");
        } else {
            EXPECT_NE(lstat(target.c_str(), &info), 0);
        }
        // The product as it was before, for the next row.
        ASSERT_TRUE(engine.writeInstallRecord());
        ASSERT_TRUE(engine.createStartMenuEntries(1));
        engine.installed = 1;
    }
}
#endif

}  // namespace
