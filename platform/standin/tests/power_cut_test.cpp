// The power cut: what the disk shows afterwards, by what was flushed and by the state the seed
// picks. Each test runs in a process of its own (the journal, once on, stays on).
#include "platform/standin/power_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/kernel.h"
#include "platform/standin/machine.h"
#include "platform/standin/tests/file_support.h"

namespace {

using filetest::FileTest;

struct PowerCut : FileTest {
    void SetUp() override {
        // A cut at a call that never comes: the journal runs, and the tests play the cut.
        machine.writeFile("settings", "powercut NoSuchCall 1\n");
        // Any counted call reads the settings, and the journal starts.
        GetFileAttributesA("C:\\");
        ASSERT_TRUE(standin::journaling());
    }

    void write(const char* path, const std::string& data, bool flush, DWORD disposition) {
        FileHandle file = filetest::open(path, GENERIC_WRITE, 0, disposition);
        ASSERT_TRUE(file.valid());
        DWORD written = 0;
        ASSERT_TRUE(
            WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
        if (flush) {
            ASSERT_TRUE(FlushFileBuffers(file.get()));
        }
    }

    void flushFolder(const char* path) {
        FileHandle folder(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(folder.valid());
        ASSERT_TRUE(FlushFileBuffers(folder.get()));
    }
};

std::string blocks(char fill, size_t count) { return std::string(count * 4096, fill); }

TEST_F(PowerCut, WhatNoFlushCoveredIsGoneInTheWorstStateAndKeptInTheBest) {
    for (uint64_t seed : {standin::kPowerCutWorst, standin::kPowerCutBest}) {
        put("old.txt", "old");
        write("C:\\new.txt", "new", false, CREATE_NEW);
        ASSERT_TRUE(DeleteFileA("C:\\old.txt"));
        standin::playPowerCut(seed);
        bool best = seed == standin::kPowerCutBest;
        EXPECT_EQ(exists("new.txt"), best) << seed;
        EXPECT_EQ(content("new.txt"), best ? "new" : "") << seed;
        EXPECT_EQ(content("old.txt"), best ? "" : "old") << seed;
        DeleteFileA("C:\\new.txt");
        DeleteFileA("C:\\old.txt");
        flushFolder("C:\\");
    }
}

TEST_F(PowerCut, FlushedDataUnderAFlushedNameSurvives) {
    write("C:\\kept.txt", "kept", true, CREATE_NEW);
    flushFolder("C:\\");
    standin::playPowerCut(standin::kPowerCutWorst);
    EXPECT_EQ(content("kept.txt"), "kept");
}

TEST_F(PowerCut, AWriteThroughReplaceKeepsTheNameButOnlyFlushedData) {
    // The replace survives; the data under it only when it was flushed before.
    for (bool flushed : {true, false}) {
        put("game.pac", blocks('o', 2));
        write("C:\\game.pac.~tmp", blocks('n', 3), flushed, CREATE_NEW);
        ASSERT_TRUE(MoveFileExA("C:\\game.pac.~tmp", "C:\\game.pac",
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        standin::playPowerCut(standin::kPowerCutWorst);
        EXPECT_FALSE(exists("game.pac.~tmp"));
        EXPECT_EQ(content("game.pac"), flushed ? blocks('n', 3) : "") << flushed;
    }
}

TEST_F(PowerCut, AnUnflushedRenameIsUndoneWithWhatItReplaced) {
    put("a.txt", "a");
    put("b.txt", "b");
    ASSERT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    standin::playPowerCut(standin::kPowerCutWorst);
    EXPECT_EQ(content("a.txt"), "a");
    EXPECT_EQ(content("b.txt"), "b");
}

TEST_F(PowerCut, AFolderMadeAndLostTakesItsFilesWithIt) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Made", nullptr));
    write("C:\\Made\\in.txt", "in", true, CREATE_NEW);
    flushFolder("C:\\Made");
    standin::playPowerCut(standin::kPowerCutWorst);
    EXPECT_FALSE(exists("Made"));
}

TEST_F(PowerCut, AttributesAndTimesComeBackUnlessFlushed) {
    put("ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    standin::playPowerCut(standin::kPowerCutWorst);
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));

    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_HIDDEN));
    flushFolder("C:\\");
    standin::playPowerCut(standin::kPowerCutWorst);
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
}

// Between the worst and the best, a file's size lies between the flushed one and the last, and
// each block holds its flushed bytes, its last ones, or zeros where it had none flushed.
TEST_F(PowerCut, SeededStatesMixBlocksWithinTheFlushedAndTheLastSize) {
    const std::string flushed = blocks('a', 2);
    const std::string last = blocks('b', 5);
    bool sawBetween = false;
    for (uint64_t seed = 2; seed < 40; ++seed) {
        put("mix.bin", flushed);
        flushFolder("C:\\");
        write("C:\\mix.bin", last, false, OPEN_EXISTING);
        standin::playPowerCut(seed);
        std::string now = content("mix.bin");
        ASSERT_GE(now.size(), flushed.size()) << seed;
        ASSERT_LE(now.size(), last.size()) << seed;
        for (size_t at = 0; at < now.size(); at += 4096) {
            char byte = now[at];
            bool allowed = byte == 'b' || (at < flushed.size() ? byte == 'a' : byte == '\0');
            EXPECT_TRUE(allowed) << "seed " << seed << " block " << at / 4096;
            EXPECT_EQ(now.substr(at, 4096),
                      std::string(std::min<size_t>(4096, now.size() - at), byte));
        }
        sawBetween = sawBetween || (now != flushed && now != last);
    }
    EXPECT_TRUE(sawBetween);
}

TEST(PowerCutSettings, LinesAreReadOrRefused) {
    struct Case {
        const char* line;
        bool valid;
        const char* operation;
        uint64_t call, seed;
    };
    const Case cases[] = {
        {"powercut MoveFileExA 3", true, "MoveFileExA", 3, 0},
        {"powercut fwrite 2 seed 7", true, "fwrite", 2, 7},
        {"powercut exit", true, "exit", 0, 0},
        {"powercut exit seed 1", true, "exit", 0, 1},
        {"powercut", false, "", 0, 0},
        {"powercut MoveFileExA 0", false, "", 0, 0},
        {"powercut MoveFileExA", false, "", 0, 0},
        {"powercut exit seed", false, "", 0, 0},
        {"powercut exit 3", false, "", 0, 0},
        {"powercut fwrite 2 seed 7 more", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::istringstream file(c.line);
        standin::Settings settings = standin::parseSettings(file, "settings");
        EXPECT_EQ(settings.valid, c.valid) << c.line;
        if (!c.valid) continue;
        ASSERT_TRUE(settings.powerCut) << c.line;
        EXPECT_EQ(settings.powerCut->operation, c.operation) << c.line;
        EXPECT_EQ(settings.powerCut->call, c.call) << c.line;
        EXPECT_EQ(settings.powerCut->seed, c.seed) << c.line;
    }
}

}  // namespace
