// The background copy: its copy range, its totals and steps, a cancel in a file and between
// files, the file line with its spinner and the clock of the status line, and a worker that
// cannot start.
#include "engine/background_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "engine/main_dialog.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/status_dialog.h"
#include "platform/standin/driver.h"
#include "platform/timer.h"
#include "platform/user.h"

namespace {

// How the driver reports a text written to the status dialog's file line.
const std::string kFileLineText = "text " + std::to_string(IDC_STATUS_FILE) + " ";

// The engine copies from c:\src to c:\dst with a dialog of its own showing the bar and lines.
struct BackgroundCopyTest : EngineTest {
    void SetUp() override {
        initialise();
        strcpy(engine.sourceDir, "c:\\src");
        strcpy(engine.installDir, "c:\\dst");
        machine.writeFile("drive_c/dst/.keep", "");
        driver.start(runStatusDialog);
        ASSERT_NE(driver.waitFor("dialog " + std::to_string(kStatusDialog)), "");
        engine.ownerWindow = driver.dialog();
        engine.progressControlId = IDC_STATUS_PROGRESS;
        mainDialog = driver.dialog();
    }
    void TearDown() override {
        mainDialog = nullptr;
        standin::setClock(nullptr);
        EXPECT_EQ(driver.finish(), 0);
    }

    void source(int slot, size_t bytes) {
        machine.writeFile(std::string("drive_c/src/") + engine.installFiles[slot],
                          std::string(bytes, 's'));
    }
    bool copied(int slot) {
        return !machine.readFile(std::string("drive_c/dst/") + engine.installFiles[slot]).empty();
    }
    int barPosition() {
        return static_cast<int>(
            SendDlgItemMessageA(driver.dialog(), IDC_STATUS_PROGRESS, PBM_GETPOS, 0, 0));
    }

    size_t fileLineWrites() {
        std::vector<std::string> lines = driver.lines();
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with(kFileLineText); }));
    }

    standin::Driver driver;
};

// The slots from first up to (not including) end, less the ones named.
std::vector<int> slotsOf(int first, int end, std::vector<int> less = {}) {
    std::vector<int> slots;
    for (int slot = first; slot < end; ++slot) {
        if (std::find(less.begin(), less.end(), slot) == less.end()) slots.push_back(slot);
    }
    return slots;
}

constexpr int kListLength = static_cast<int>(std::size(installFiles)) - 1;

// Each row: the copy range and selection, and the slots that are copied.
TEST_F(BackgroundCopyTest, CopiesTheSelectedEntriesOfTheRange) {
    struct Row {
        const char* name;
        int32_t first, end;
        std::vector<std::pair<int, uint8_t>> selection;  // slot, selection byte
        std::vector<int> copiedSlots;
    } rows[] = {
        {"the whole list", 0, kWholeList, {}, slotsOf(0, kListLength)},
        {"install type 1 stops before slot 11", 0, 11, {}, slotsOf(0, 11)},
        {"a later start", 2, kWholeList, {}, slotsOf(2, kListLength)},
        {"selection bytes 0 and 2 are skipped",
         0,
         kWholeList,
         {{1, 0}, {2, 2}},
         slotsOf(0, kListLength, {1, 2})},
    };
    ASSERT_EQ(engine.installFiles[kListLength][0], '\0');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int slot = 0; slot < kListLength; ++slot) {
            source(slot, 100 + slot);
            DeleteFileA((std::string("c:\\dst\\") + engine.installFiles[slot]).c_str());
        }
        engine.setInstallType(2, row.first, row.end);
        for (uint8_t& flag : engine.selected) flag = 1;
        uint32_t expectedTotal = 0;
        for (auto [slot, flag] : row.selection) engine.selected[slot] = flag;
        for (int slot : row.copiedSlots) expectedTotal += 100 + slot;
        EXPECT_EQ(engine.selectedBytes(), expectedTotal);
        EXPECT_TRUE(engine.copyInBackground());
        EXPECT_EQ(engine.failedEntry, -1);
        for (int slot = 0; slot < kListLength; ++slot) {
            bool expected = std::find(row.copiedSlots.begin(), row.copiedSlots.end(), slot) !=
                            row.copiedSlots.end();
            EXPECT_EQ(copied(slot), expected) << slot;
        }
        EXPECT_EQ(engine.copying, 0);
        EXPECT_NE(engine.workerThreadId, 0u);
    }
}

// Each row: the bytes of the one selected file, and the steps the bar was sent.
TEST_F(BackgroundCopyTest, StepsFollowTheBytesCopied) {
    struct Row {
        size_t bytes;
        int32_t steps;
        int position;  // the bar's, which starts again from 0 past its top
    } rows[] = {
        {1000000, 1000, 1000},
        {1500, 1500, 500},
        {999, 1000, 1000},  // fewer bytes than steps: a step is a thousandth of the total
        {0, 1000, 1000},    // nothing to copy: the bar is full at once
    };
    engine.setInstallType(2, 0, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        source(0, row.bytes);
        EXPECT_TRUE(engine.copyInBackground());
        EXPECT_EQ(engine.progressShown, row.steps);
        EXPECT_EQ(barPosition(), row.position);
    }
}

// The worker's 32-bit count wraps at 4 GiB, within a file of 4 GiB or more too; the total is
// read from the sources whole, and the bar fills exactly once, in steps of a thousandth of the
// total. The sources are sparse: they take no room on the disk, and the worker's count is played
// in the blocks a copy would add.
TEST_F(BackgroundCopyTest, TotalsOf4GiBAndMoreFillTheBarOnce) {
    constexpr uint64_t kMiB = uint64_t{1} << 20, kGiB = uint64_t{1} << 30;
    struct Row {
        const char* name;
        std::vector<uint64_t> sizes;  // of slots 1, 2, ...
    } rows[] = {
        {"below 4 GiB", {300 * kMiB, 2 * kGiB}},
        {"a total of exactly 4 GiB", {2 * kGiB, 2 * kGiB}},
        {"a total just above", {2 * kGiB, 2 * kGiB + 1}},
        {"a total of three files", {2 * kGiB, 2 * kGiB, 5239968000 - 4 * kGiB}},
        {"a total above 8 GiB", {3 * kGiB, 3 * kGiB, 3 * kGiB + 12345}},
        {"one file of 4 GiB and 300 MiB", {4 * kGiB + 300 * kMiB}},
        {"one file of exactly 4 GiB", {4 * kGiB}},
        {"one file above 8 GiB among small ones", {1000, 9 * kGiB + 12345, 70000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> slots;
        uint64_t total = 0;
        for (uint64_t size : row.sizes) {
            int slot = static_cast<int>(slots.size()) + 1;
            std::string name = std::string("drive_c/src/") + engine.installFiles[slot];
            machine.writeFile(name, "");
            ASSERT_EQ(truncate(machine.path(name).c_str(), static_cast<off_t>(size)), 0);
            slots.push_back(slot);
            total += size;
        }
        engine.setInstallType(2, 1, 1 + static_cast<int32_t>(slots.size()));
        EXPECT_EQ(engine.selectedBytes(), total);
        engine.startProgress(engine.selectedBytes());
        uint64_t copied = 0;
        for (uint64_t size : row.sizes) {
            for (uint64_t left = size; left > 0;) {
                uint64_t block = std::min(left, kGiB / 3);
                left -= block;
                copied += block;
                engine.bytesCopied += static_cast<uint32_t>(block);
                engine.updateProgress();
                EXPECT_EQ(engine.progressShown, static_cast<int32_t>(copied / (total / 1000)));
            }
        }
        EXPECT_EQ(engine.progressShown, 1000);
        EXPECT_EQ(barPosition(), 1000);
    }
}

// A request while a large file is among its full blocks: the copy stops at a block boundary, the
// installed file keeps its old content, and the worker stops at its next entry.
TEST_F(BackgroundCopyTest, ACancelInsideAFileLeavesItsDestinationAsItWas) {
    source(0, 8 * 65536);
    source(1, 1000);
    machine.writeFile("drive_c/dst/velmorant.exe", "old");
    engine.setInstallType(2, 0, kWholeList);
    {
        standin::WatchedHostWrites cancelInTheFourthBlock([this](uint64_t written) {
            if (written >= 3 * 65536 && engine.cancelState == CancelState::None) {
                engine.cancelState = CancelState::Requested;
            }
        });
        EXPECT_FALSE(engine.copyInBackground());
    }
    EXPECT_EQ(engine.cancelState, CancelState::Stopped);
    EXPECT_EQ(machine.readFile("drive_c/dst/velmorant.exe"), "old");
    EXPECT_FALSE(copied(1));
    EXPECT_EQ(engine.copying, 0);
}

// A request between two copies: the next copy acknowledges it without copying, and the worker
// stops after it; at the end of the range the run ends acknowledged.
TEST_F(BackgroundCopyTest, ACancelBetweenCopies) {
    struct Row {
        const char* name;
        int32_t end;
        CancelState after;
    } rows[] = {
        {"more entries follow", kWholeList, CancelState::Stopped},
        {"the acknowledging entry is the last", 2, CancelState::Acknowledged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source(0, 5000);
        source(1, 7000);
        source(2, 9000);
        machine.writeFile("drive_c/dst/zom.pac", "old");
        DeleteFileA("c:\\dst\\tuv.pac");
        engine.setInstallType(2, 0, row.end);
        {
            standin::WatchedHostWrites cancelAfterTheFirstFile([this](uint64_t written) {
                if (written >= 5000 && engine.cancelState == CancelState::None) {
                    engine.cancelState = CancelState::Requested;
                }
            });
            EXPECT_FALSE(engine.copyInBackground());
        }
        EXPECT_EQ(engine.cancelState, row.after);
        EXPECT_TRUE(copied(0));
        EXPECT_EQ(machine.readFile("drive_c/dst/zom.pac"), "old");
        EXPECT_FALSE(copied(2));
    }
}

TEST_F(BackgroundCopyTest, AWorkerThatCannotStartGivesFalseWithTheBarAtZero) {
    source(0, 5000);
    machine.writeFile("settings", "fail CreateThread\n");
    engine.setInstallType(2, 0, kWholeList);
    EXPECT_FALSE(engine.copyInBackground());
    EXPECT_EQ(engine.workerThreadId, 0u);
    EXPECT_EQ(engine.copying, 0);
    EXPECT_EQ(barPosition(), 0);
    EXPECT_FALSE(copied(0));
}

// A selected file that does not arrive whole ends the run at that file and is named; what came
// before it stays for the caller to undo, nothing after it is copied.
TEST_F(BackgroundCopyTest, AFileThatDoesNotArriveEndsTheRunThere) {
    struct Row {
        const char* name;
        const char* settings;
        bool sourceOfTheSecond;
        uint64_t writableBytes;  // 0: no full disk
    } rows[] = {
        {"its source missing on the disc", "", false, 0},
        {"its source cannot be opened", "fail fopen call 2\n", true, 0},
        {"its source unreadable", "fail fread 23 call 3\nfail CopyFileA 23\n", true, 0},
        {"the replace refused", "fail MoveFileExA 32 call 2\n", true, 0},
        {"a full disk", "", true, 5000 + 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source(0, 5000);
        if (row.sourceOfTheSecond) {
            source(1, 7000);
        } else {
            DeleteFileA((std::string("c:\\src\\") + engine.installFiles[1]).c_str());
        }
        source(2, 9000);
        for (int slot : {0, 1, 2})
            DeleteFileA((std::string("c:\\dst\\") + engine.installFiles[slot]).c_str());
        machine.writeFile("settings", row.settings);
        standin::resetCallCounts();
        if (row.writableBytes) standin::failHostWrites(row.writableBytes, ENOSPC);
        engine.setInstallType(2, 0, 3);
        EXPECT_FALSE(engine.copyInBackground());
        standin::clearHostFaults();
        EXPECT_EQ(engine.failedEntry, 1);
        EXPECT_EQ(engine.cancelState, CancelState::None);
        EXPECT_TRUE(copied(0));
        EXPECT_FALSE(copied(1));
        EXPECT_EQ(GetFileAttributesA(
                      (std::string("c:\\dst\\") + engine.installFiles[1] + ".~tmp").c_str()),
                  INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(copied(2));
    }
}

// A window of the monitoring thread, to see what its loop dispatches.
int dispatched = 0;
LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 7) ++dispatched;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(BackgroundCopyTest, TheLoopDispatchesItsThreadsMessagesAndGoesOnAfterAQuit) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = countingProc;
    windowClass.lpszClassName = "counting";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "counting", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    source(0, 3 * 65536);
    engine.setInstallType(2, 0, 1);
    dispatched = 0;
    PostQuitMessage(3);
    PostMessageA(window, WM_USER + 7, 0, 0);
    EXPECT_TRUE(engine.copyInBackground());
    EXPECT_EQ(dispatched, 1);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // the quit message was taken
    EXPECT_TRUE(copied(0));
    DestroyWindow(window);
}

// A clock that moves only when the test moves it, on any thread.
std::atomic<DWORD> testNow{0};

// The file line: the entry, a blank and the glyph, written as soon as the worker takes another
// entry; the glyph turns every 125 ms of the clock, never by the number of passes, and the line
// is not written again while neither changes.
TEST_F(BackgroundCopyTest, TheFileLineFollowsTheEntryAndTheClock) {
    testNow = 0;
    standin::setClock([] { return testNow.load(); });
    clockBase = 0;
    spinnerIndex = 0;
    spinnerTurnedAt = 0;
    struct Step {
        const char* entry;  // taken by the worker before the passes; null: none
        DWORD now;
        int passes;
        const char* line;
        size_t writes;  // of the file line in these passes
    } steps[] = {
        {"velmorant.exe", 0, 1, "velmorant.exe ｜", 1},
        {nullptr, 124, 200000, "velmorant.exe ｜", 0},  // many cheap passes turn nothing
        {nullptr, 125, 1, "velmorant.exe ／", 1},
        {"zom.pac", 130, 1, "zom.pac ／", 1},  // the next entry at once, with the same glyph
        {"tuv.pac", 131, 3, "tuv.pac ／", 1},
        {nullptr, 249, 1, "tuv.pac ／", 0},
        {nullptr, 250, 1, "tuv.pac ―", 1},
        {nullptr, 375, 1, "tuv.pac ＼", 1},
        {nullptr, 500, 1, "tuv.pac ｜", 1},
        {nullptr, 4000, 5, "tuv.pac ／", 1},  // one turn after a stall, not one for each interval
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        if (step.entry) setCurrentName(step.entry);
        testNow = step.now;
        size_t before = fileLineWrites();
        for (int pass = 0; pass < step.passes; ++pass) updateStatusLine();
        char line[64];
        GetDlgItemTextA(driver.dialog(), IDC_STATUS_FILE, line, sizeof line);
        EXPECT_STREQ(line, step.line);
        EXPECT_EQ(fileLineWrites() - before, step.writes);
    }
}

// Each file of a run is named on the file line while it is being copied, and the spinner turns
// while a file takes its time; a second run shows its own first file, never the last one's.
TEST_F(BackgroundCopyTest, EveryFileIsNamedWhileItIsCopied) {
    testNow = 0;
    standin::setClock([] { return testNow.load(); });
    constexpr size_t kBlock = 65536;
    // As the driver's lines have them, in UTF-8.
    const std::string glyphs[] = {standin::utf8(u8"｜"), standin::utf8(u8"／"),
                                  standin::utf8(u8"―"), standin::utf8(u8"＼")};
    struct Run {
        std::vector<int> slots;
    } runs[] = {{{0, 1, 2}}, {{3, 10}}};
    for (const Run& run : runs) {
        engine.setInstallType(2, 0, kWholeList);
        for (uint8_t& flag : engine.selected) flag = 0;
        // Each file takes three blocks: one to be named, two more for the spinner to turn.
        std::vector<std::string> names;
        for (int slot : run.slots) {
            source(slot, 3 * kBlock);
            engine.selected[slot] = 1;
            names.push_back(engine.installFiles[slot]);
        }
        size_t linesBefore = driver.lines().size();
        uint32_t glyph = spinnerIndex;
        bool missed = false;  // after a line that did not come, the rest are not waited for
        // On the worker, after each block: the file being written must be on the line at once,
        // and each later block moves the clock by an interval, which must turn the spinner.
        {
            standin::WatchedHostWrites checkTheLineAfterEachBlock([&](uint64_t written) {
                if (missed) return;
                size_t blocks = static_cast<size_t>((written + kBlock - 1) / kBlock);
                const std::string& name = names[(blocks - 1) / 3];
                if ((blocks - 1) % 3 != 0) {
                    testNow += kSpinnerTurnMilliseconds;
                    glyph = (glyph + 1) % 4;
                }
                std::string line = kFileLineText + "\"" + name + " " + glyphs[glyph] + "\"";
                missed = driver.waitFor(line) != line;
                EXPECT_FALSE(missed) << line;
            });
            EXPECT_TRUE(engine.copyInBackground());
        }
        std::vector<std::string> lines = driver.lines();
        auto first =
            std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                         [](const std::string& line) { return line.starts_with(kFileLineText); });
        ASSERT_NE(first, lines.end());
        EXPECT_TRUE(first->starts_with(kFileLineText + "\"" + names[0] + " ")) << *first;
    }
}

// The time line keeps whole seconds from the worker's start and catches up a second a pass.
TEST_F(BackgroundCopyTest, TheClockLine) {
    struct Row {
        DWORD elapsedMilliseconds;
        int passes;
        const char* line;
    } rows[] = {
        {1000, 1, ""},  // not yet more than a second
        {1001, 1, "0:00:01"},
        {3600 * 1000 + 1, 3600, "1:00:00"},
        {36000 * 1000 + 1, 36000, "10:00:00"},
    };
    setCurrentName("zom.pac");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SetDlgItemTextA(driver.dialog(), IDC_STATUS_TIME, "");
        clockBase = 4000000000u;  // the clock wraps past 2^32 on its way
        elapsedHours = elapsedMinutes = elapsedSeconds = 0;
        DWORD now = 4000000000u + row.elapsedMilliseconds;
        standin::setClock([now] { return now; });
        for (int pass = 0; pass < row.passes; ++pass) updateStatusLine();
        char line[64];
        GetDlgItemTextA(driver.dialog(), IDC_STATUS_TIME, line, sizeof line);
        EXPECT_STREQ(line, row.line);
    }
}

}  // namespace
