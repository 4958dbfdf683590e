// Done means done: each completion box comes only once what it reports is on the disk. A flush
// that fails keeps the box away, the calls before the box put each change on the disk, and a
// power cut at the box leaves the completed state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "platform/owners.h"
#include "platform/standin/power_cut.h"
#include "platform/standin/test_machine.h"
#include "platform/user.h"

namespace {

const char kUpdated[] = "アップデートが完了しました。";
const char kInstalled[] = "インストールが完了しました。";
const char kUninstalled[] = "アンインストールが完了しました。";

const char kInstallFolder[] = "drive_c/Program Files/VANTRE/VELMORANT/";
const char kProgramsFolder[] = "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/";
const char8_t* const kLinks[] = {u8"ヴェルモラント.lnk", u8"README.lnk", u8"アンインストール.lnk"};

std::string linkPath(const char8_t* link) {
    return std::string(kProgramsFolder) + standin::utf8(u8"VANTRE/ヴェルモラント/") +
           standin::utf8(link);
}

FILETIME timeOf(uint64_t ticks) {
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

constexpr uint64_t kSourceTime = 132000000000000000;

// The three operations, each on a machine of its own: what it starts from, how it runs, and the
// box that says it completed. A box is answered Yes when it asks.
struct DurabilityTest : testing::Test {
    enum class Operation { Update, Install, Uninstall };

    DurabilityTest() {
        standin::setMessageBoxAnswerer(
            [this](HWND, const std::string& text, const std::string&, UINT type) {
                boxes.push_back(text);
                if (text == completion && atCompletion) atCompletion();
                return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
            });
    }
    ~DurabilityTest() override {
        standin::setMessageBoxAnswerer(nullptr);
        standin::setModulePath("");
        if (engine) engine->release();
    }

    // The settings every run of the operation needs, before the test's own lines.
    std::string baseSettings() const {
        return operation == Operation::Update ? "" : "freespace c: 5000\n";
    }

    // A new machine and engine with the world before the operation: for the update, two new
    // files with their own times beside the program (C:\Game) over an install; for the install,
    // the disc; for the uninstall, the disc and the product installed from it.
    void prepare(Operation chosen) {
        if (engine) engine->release();
        engine.reset();
        machine.reset();
        machine.emplace();
        engine = std::make_unique<SetupEngine>();
        operation = chosen;
        boxes.clear();
        standin::setModulePath(machine->path("drive_c/Game/update.exe"));
        if (operation == Operation::Update) {
            for (const char* name : {"zom.pac", "tuv.pac"}) {
                machine->writeFile(std::string("drive_c/Game/VELMORANT/") + name,
                                   std::string("new ") + name);
                machine->writeFile(std::string("drive_c/Installed/") + name,
                                   std::string("old ") + name);
                std::string source = std::string("c:\\Game\\VELMORANT\\") + name;
                FileHandle file(CreateFileA(source.c_str(), GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                FILETIME created = timeOf(kSourceTime), accessed = timeOf(kSourceTime + 1),
                         written = timeOf(kSourceTime + 2);
                ASSERT_TRUE(SetFileTime(file.get(), &created, &accessed, &written));
            }
            initialise();
            strcpy(engine->installDir, "c:\\Installed");
            completion = kUpdated;
            return;
        }
        machine->writeFile("drives", "c: fixed \"\" drive_c\nq: cdrom VELMORANT cdrom\n");
        // A drives file of the test's own: the folders a new machine has are made here.
        machine->writeFile("drive_c/Program Files/.keep", "");
        machine->writeFile(std::string(kProgramsFolder) + ".keep", "");
        for (const char* const* list :
             {installList(), static_cast<const char* const*>(updateFiles)}) {
            for (size_t i = 0; list[i]; ++i) {
                machine->writeFile(std::string("cdrom/VELMORANT/") + list[i],
                                   std::string("content of ") + list[i]);
            }
        }
        machine->writeFile("settings", baseSettings());
        initialise();
        completion = kInstalled;
        if (operation == Operation::Install) return;
        ASSERT_TRUE(engine->runInstall());
        boxes.clear();
        completion = kUninstalled;
    }

    void initialise() {
        engine->initialise(installList(), updateFiles, volumeLabels, nullptr, nullptr, makerName,
                           productTitle, productFolder, registryKey, requiredMegabytesSetting);
    }

    // Runs the operation with these settings besides the base ones, its calls counted from the
    // start; true when it showed its completion box. `succeeded` tells what the operation
    // answered (the update answers nothing but its box).
    bool run(const std::string& settings) {
        machine->writeFile("settings", baseSettings() + settings);
        std::remove(machine->path("calls").c_str());
        standin::resetCallCounts();
        switch (operation) {
            case Operation::Update: engine->runUpdate(); break;
            case Operation::Install: succeeded = engine->runInstall(); break;
            case Operation::Uninstall: succeeded = engine->runUninstall(); break;
        }
        machine->writeFile("settings", baseSettings());
        bool completed = std::find(boxes.begin(), boxes.end(), completion) != boxes.end();
        if (operation == Operation::Update) succeeded = completed;
        return completed;
    }

    // The calls of the last traced run, one name a line.
    std::vector<std::string> calls() {
        std::vector<std::string> names;
        std::istringstream lines(machine->readFile("calls"));
        for (std::string line; std::getline(lines, line);) names.push_back(line);
        return names;
    }

    bool exists(const std::string& name) {
        struct stat info;
        return stat(machine->path(name).c_str(), &info) == 0;
    }

    std::vector<uint64_t> times(const std::string& path) {
        FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        FILETIME created{}, accessed{}, written{};
        GetFileTime(file.get(), &created, &accessed, &written);
        return {ticksOf(created), ticksOf(accessed), ticksOf(written)};
    }

    std::optional<TestMachine> machine;
    std::unique_ptr<SetupEngine> engine;
    Operation operation = Operation::Update;
    const char* completion = "";
    bool succeeded = false;
    std::function<void()> atCompletion;
    std::vector<std::string> boxes;
};

struct StandinOnlyDurabilityTest : DurabilityTest {};

const char* nameOf(DurabilityTest::Operation operation) {
    switch (operation) {
        case DurabilityTest::Operation::Update: return "update";
        case DurabilityTest::Operation::Install: return "install";
        case DurabilityTest::Operation::Uninstall: return "uninstall";
    }
    return "";
}

constexpr DurabilityTest::Operation kOperations[] = {DurabilityTest::Operation::Update,
                                                     DurabilityTest::Operation::Install,
                                                     DurabilityTest::Operation::Uninstall};

// Every flush an operation makes is one its box relies on: failing any one of them, the
// operation ends without its completion box, whatever else it shows.
TEST_F(StandinOnlyDurabilityTest, AnyFailedFlushKeepsTheCompletionBoxAway) {
    for (Operation chosen : kOperations) {
        for (const char* flush : {"FlushFileBuffers", "RegFlushKey"}) {
            prepare(chosen);
            ASSERT_TRUE(run("trace\n")) << nameOf(chosen);
            std::vector<std::string> traced = calls();
            size_t count = static_cast<size_t>(std::count(traced.begin(), traced.end(), flush));
            for (size_t call = 1; call <= count; ++call) {
                SCOPED_TRACE(std::string(nameOf(chosen)) + ", " + flush + " " +
                             std::to_string(call) + " of " + std::to_string(count));
                prepare(chosen);
                EXPECT_FALSE(
                    run(std::string("fail ") + flush + " 112 call " + std::to_string(call) + "\n"));
                EXPECT_FALSE(succeeded);
                // The install's failure box is the setup's; the others say it themselves.
                if (chosen != Operation::Install) {
                    EXPECT_FALSE(boxes.empty());
                }
            }
        }
    }
}

// Where in the run the flushes come, for what the stand-in's power cut does not tell apart: the
// times go with the flush of the copy before its replace, the folder that received the replaces
// is flushed after the last of them, and the record's write or deletion is flushed before the
// box. The calls are those made until the completion box.
TEST_F(StandinOnlyDurabilityTest, TheFlushesComeBeforeTheBoxInTheirPlaces) {
    struct Row {
        Operation operation;
        const char* change;  // the last change of its kind before the box...
        const char* flush;   // ...which this flush must follow
    } rows[] = {
        {Operation::Update, "MoveFileExA", "FlushFileBuffers"},
        {Operation::Install, "RegSetValueExA", "RegFlushKey"},
        {Operation::Uninstall, "RegDeleteKeyA", "RegFlushKey"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(nameOf(row.operation));
        prepare(row.operation);
        std::vector<std::string> beforeBox;
        atCompletion = [&] { beforeBox = calls(); };
        ASSERT_TRUE(run("trace\n"));
        atCompletion = nullptr;
        auto change = std::find(beforeBox.rbegin(), beforeBox.rend(), row.change);
        ASSERT_NE(change, beforeBox.rend());
        EXPECT_NE(std::find(beforeBox.rbegin(), change, row.flush), change);
        if (row.operation != Operation::Update) continue;
        // Each replace: the copy's times are set just before its flush, which comes just
        // before the replace.
        for (size_t i = 0; i < beforeBox.size(); ++i) {
            if (beforeBox[i] != "MoveFileExA") continue;
            ASSERT_GE(i, 2u);
            EXPECT_EQ(beforeBox[i - 2], "SetFileTime");
            EXPECT_EQ(beforeBox[i - 1], "FlushFileBuffers");
        }
    }
}

// A power cut just after each completion box, in the state that keeps nothing unflushed, finds
// what the box reported. One operation a test: the power cut's journal, once on, stays on.
struct PowerCutAtTheBox : StandinOnlyDurabilityTest {
    void cutAtTheBox(Operation chosen) {
        prepare(chosen);
        atCompletion = [] {
            EXPECT_TRUE(standin::playPowerCut(standin::holdJournal(), standin::kPowerCutWorst));
        };
        ASSERT_TRUE(run("powercut NoSuchCall 1\n"));
    }
};

TEST_F(PowerCutAtTheBox, AnUpdateKeepsEveryFileNewWithTheSourcesTimes) {
    cutAtTheBox(Operation::Update);
    for (const char* name : {"zom.pac", "tuv.pac"}) {
        SCOPED_TRACE(name);
        // The source's as the update left them (its copy was an access), before the content
        // is read, which is another.
        std::vector<uint64_t> installed = times(std::string("c:\\Installed\\") + name);
        EXPECT_EQ(installed, times(std::string("c:\\Game\\VELMORANT\\") + name));
        EXPECT_EQ(installed[0], kSourceTime);
        EXPECT_EQ(installed[2], kSourceTime + 2);
        EXPECT_EQ(machine->readFile(std::string("drive_c/Installed/") + name),
                  std::string("new ") + name);
    }
}

TEST_F(PowerCutAtTheBox, AnInstallKeepsItsFilesRecordAndStartMenuEntries) {
    std::vector<std::string> linksAtTheBox;
    prepare(Operation::Install);
    atCompletion = [&] {
        for (const char8_t* link : kLinks)
            linksAtTheBox.push_back(machine->readFile(linkPath(link)));
        EXPECT_TRUE(standin::playPowerCut(standin::holdJournal(), standin::kPowerCutWorst));
    };
    ASSERT_TRUE(run("powercut NoSuchCall 1\n"));
    for (size_t i = 0; installList()[i]; ++i) {
        EXPECT_EQ(machine->readFile(std::string(kInstallFolder) + installList()[i]),
                  std::string("content of ") + installList()[i]);
    }
    SetupEngine reread;
    giveRecordKey(reread);
    ASSERT_TRUE(reread.readInstallRecord());
    EXPECT_STREQ(reread.installDir, "c:\\Program Files\\VANTRE\\VELMORANT");
    ASSERT_EQ(linksAtTheBox.size(), std::size(kLinks));
    for (size_t i = 0; i < std::size(kLinks); ++i) {
        SCOPED_TRACE(linkPath(kLinks[i]));
        EXPECT_FALSE(linksAtTheBox[i].empty());
        EXPECT_EQ(machine->readFile(linkPath(kLinks[i])), linksAtTheBox[i]);
    }
}

TEST_F(PowerCutAtTheBox, AnUninstallLeavesNothingOfTheProduct) {
    cutAtTheBox(Operation::Uninstall);
    for (const char* const* list : {installList(), static_cast<const char* const*>(updateFiles)}) {
        for (size_t i = 0; list[i]; ++i) {
            EXPECT_FALSE(exists(std::string(kInstallFolder) + list[i])) << list[i];
        }
    }
    for (const char8_t* link : kLinks) EXPECT_FALSE(exists(linkPath(link))) << linkPath(link);
    EXPECT_FALSE(recordReads());
}

}  // namespace
