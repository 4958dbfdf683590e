// The power cut: what the disk and the registry show afterwards, by what was flushed and by the
// state the seed picks. Each test runs in a process of its own (the journal, once on, stays on).
#include "platform/standin/power_cut.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/owners.h"
#include "platform/registry.h"
#include "platform/standin/machine.h"
#include "platform/standin/tests/file_support.h"

namespace {

using filetest::FileTest;

// Fixture for every power-cut test: it builds on FileTest's machine and file helpers, and starts
// the journal before each test so that each change a test makes afterwards is recorded and can be
// undone by a cut.
struct PowerCut : FileTest {
    void SetUp() override {
        // A cut at a call that never comes: the journal runs, and the tests play the cut.
        machine.writeFile("settings", "powercut NoSuchCall 1\n");
        // Any counted call reads the settings, and the journal starts.
        GetFileAttributesA("C:\\");
        // Asserting here stops the test before its steps when the journal is off, since a cut then
        // has nothing recorded to play and every expectation below would test nothing.
        ASSERT_TRUE(standin::journaling());
    }

    // Plays the cut as the settings would, minus the end of the process.
    static bool cut(uint64_t seed) { return standin::playPowerCut(standin::holdJournal(), seed); }

    // Opens the file with the given disposition, writes all of data in one WriteFile call and,
    // only when flush is set, flushes the file's data; the folder entry is not flushed here.
    // CREATE_NEW fails on an existing file, so looping tests delete their files before the next
    // round.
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

    // A folder can only be opened as a handle with FILE_FLAG_BACKUP_SEMANTICS; flushing that
    // handle is what commits the folder's names: files made, deleted or renamed in it, and their
    // attributes.
    void flushFolder(const char* path) {
        FileHandle folder(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(folder.valid());
        ASSERT_TRUE(FlushFileBuffers(folder.get()));
    }
};

// Whole 4096-byte blocks of one byte, so blocks('a', 3) is 12288 bytes; sizes in blocks keep old
// and new data apart by length alone.
std::string blocks(char fill, size_t count) { return std::string(count * 4096, fill); }

TEST_F(PowerCut, WhatNoFlushCoveredIsGoneInTheWorstStateAndKeptInTheBest) {
    for (uint64_t seed : {standin::kPowerCutWorst, standin::kPowerCutBest}) {
        put("old.txt", "old");
        write("C:\\new.txt", "new", false, CREATE_NEW);
        ASSERT_TRUE(DeleteFileA("C:\\old.txt"));
        EXPECT_TRUE(cut(seed));
        bool best = seed == standin::kPowerCutBest;
        EXPECT_EQ(exists("new.txt"), best) << seed;
        // A name that is gone is expected to read as empty content.
        EXPECT_EQ(content("new.txt"), best ? "new" : "") << seed;
        EXPECT_EQ(content("old.txt"), best ? "" : "old") << seed;
        DeleteFileA("C:\\new.txt");
        DeleteFileA("C:\\old.txt");
        flushFolder("C:\\");
    }
}

// Both flushes are needed for the worst state to keep the file: the file's flush covers its data,
// the folder's flush its name.
TEST_F(PowerCut, FlushedDataUnderAFlushedNameSurvives) {
    write("C:\\kept.txt", "kept", true, CREATE_NEW);
    flushFolder("C:\\");
    EXPECT_TRUE(cut(standin::kPowerCutWorst));
    EXPECT_EQ(content("kept.txt"), "kept");
}

// Old data is two blocks and new is three, so the content alone shows which survived; unflushed,
// the replaced name holds neither, only an empty file.
TEST_F(PowerCut, AWriteThroughReplaceKeepsTheNameButOnlyFlushedData) {
    // The replace survives; the data under it only when it was flushed before.
    for (bool flushed : {true, false}) {
        put("game.pac", blocks('o', 2));
        write("C:\\game.pac.~tmp", blocks('n', 3), flushed, CREATE_NEW);
        ASSERT_TRUE(MoveFileExA("C:\\game.pac.~tmp", "C:\\game.pac",
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        EXPECT_TRUE(cut(standin::kPowerCutWorst));
        EXPECT_FALSE(exists("game.pac.~tmp"));
        EXPECT_EQ(content("game.pac"), flushed ? blocks('n', 3) : "") << flushed;
    }
}

// Neither the rename nor the replace it did was flushed, so the worst state brings back a.txt and
// b.txt's old data under b.txt.
TEST_F(PowerCut, AnUnflushedRenameIsUndoneWithWhatItReplaced) {
    put("a.txt", "a");
    put("b.txt", "b");
    ASSERT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(cut(standin::kPowerCutWorst));
    EXPECT_EQ(content("a.txt"), "a");
    EXPECT_EQ(content("b.txt"), "b");
}

TEST_F(PowerCut, AFolderMadeAndLostTakesItsFilesWithIt) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Made", nullptr));
    write("C:\\Made\\in.txt", "in", true, CREATE_NEW);
    flushFolder("C:\\Made");
    EXPECT_TRUE(cut(standin::kPowerCutWorst));
    EXPECT_FALSE(exists("Made"));
}

TEST_F(PowerCut, AFolderDeletedForGoodTakesItsUnflushedChangesWithIt) {
    // The file's deletion waits for its folder's flush, the folder's for its parent's: with the
    // parent flushed, the folder is gone whatever became of the file's deletion.
    put("Old/in.txt", "in");
    ASSERT_TRUE(DeleteFileA("C:\\Old\\in.txt"));
    ASSERT_TRUE(RemoveDirectoryA("C:\\Old"));
    flushFolder("C:\\");
    EXPECT_TRUE(cut(standin::kPowerCutWorst));
    EXPECT_FALSE(exists("Old"));
}

// The first cut undoes unflushed attributes back to FILE_ATTRIBUTE_NORMAL; the second round sets
// HIDDEN alone and flushes the folder, so that attribute is kept.
TEST_F(PowerCut, AttributesAndTimesComeBackUnlessFlushed) {
    put("ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(cut(standin::kPowerCutWorst));
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));

    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_HIDDEN));
    flushFolder("C:\\");
    EXPECT_TRUE(cut(standin::kPowerCutWorst));
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
}

// The attributes are set under x.txt, then the file is renamed to y.txt and only the file itself
// is flushed, never C:\.
TEST_F(PowerCut, AFilesFlushKeepsItsAttributesUnderANameItHadBefore) {
    put("x.txt", "x");
    ASSERT_TRUE(SetFileAttributesA("C:\\x.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MoveFileExA("C:\\x.txt", "C:\\y.txt", 0));
    {
        // The flush goes through a handle on the file, which covers its data and attributes but
        // not the name in its folder.
        FileHandle file = filetest::open("C:\\y.txt", GENERIC_WRITE);
        ASSERT_TRUE(file.valid());
        ASSERT_TRUE(FlushFileBuffers(file.get()));
    }
    EXPECT_TRUE(cut(standin::kPowerCutWorst));
    // The rename was never flushed in its folder; the attributes were, with the file.
    EXPECT_EQ(GetFileAttributesA("C:\\x.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(exists("y.txt"));
}

// A file's data after a cut, sector by sector: a sector not written since the flush keeps its
// bytes; one written holds its flushed bytes, its last ones, zeros where it had none flushed, or
// garbage. The size lies between the flushed one and the last.
struct SectorFates {
    // Each flag says that at least one written sector ended in that fate.
    bool old = false, last = false, zeros = false, garbage = false;
};

// Walks now in 512-byte sectors, comparing each with the same span of the flushed and last
// contents, and records which fate each written sector met; a sector whose flushed and last bytes
// agree was never written and must be unchanged.
SectorFates fatesOf(const std::string& now, const std::string& flushed, const std::string& last,
                    uint64_t seed) {
    SectorFates seen;
    // The size after a cut must lie between the flushed size and the last size written.
    EXPECT_GE(now.size(), flushed.size()) << seed;
    EXPECT_LE(now.size(), last.size()) << seed;
    for (size_t at = 0; at < now.size(); at += 512) {
        // The last sector may be cut short by the size.
        std::string sector = now.substr(at, 512);
        // Past the flushed size there were no flushed bytes, so before is empty, and only such a
        // sector may come back as zeros.
        std::string before = at < flushed.size() ? flushed.substr(at, sector.size()) : "";
        std::string after = last.substr(at, sector.size());
        if (before == after) {
            EXPECT_EQ(sector, before) << "seed " << seed << ": an unwritten sector at " << at;
            continue;
        }
        // Zeros count as their own fate only where nothing had been flushed; zeros over flushed
        // bytes fall to the garbage branch.
        bool zeros = sector == std::string(sector.size(), '\0');
        if (sector == before) {
            seen.old = true;
        } else if (sector == after) {
            seen.last = true;
        } else if (zeros && before.empty()) {
            seen.zeros = true;
        } else {
            // Garbage must hold some byte that is neither 'a', 'b' nor NUL, so a sector mixing old
            // and new bytes never passes as garbage.
            EXPECT_NE(sector.find_first_not_of(std::string("ab\0", 3)), std::string::npos) << seed;
            seen.garbage = true;
        }
    }
    return seen;
}

TEST_F(PowerCut, UnflushedSectorsHoldOldNewZerosOrGarbage) {
    // Three flushed blocks; then one sector of the first block, the whole third block and a block
    // and a half more written and not flushed. The second block is never written.
    const std::string flushed = blocks('a', 3);
    // The last contents are 12288 + 5632 = 17920 bytes: written sectors are the one at 512, the
    // eight of the third block at 8192, and the eleven appended from 12288, twenty in all.
    std::string last = flushed + std::string(4096 + 1536, 'b');
    last.replace(512, 512, 512, 'b');
    last.replace(2 * 4096, 4096, 4096, 'b');
    // Each play resets mix.bin to the flushed contents and flushes C:\, then overwrites it from
    // offset 0 with the last contents without flushing, and reads back what the cut left.
    auto play = [&](uint64_t seed) {
        put("mix.bin", flushed);
        flushFolder("C:\\");
        write("C:\\mix.bin", last, false, OPEN_EXISTING);
        EXPECT_TRUE(cut(seed));
        return content("mix.bin");
    };
    // The worst state keeps only the flushed 12288 bytes; the best keeps all 17920.
    EXPECT_EQ(play(standin::kPowerCutWorst), flushed);
    EXPECT_EQ(play(standin::kPowerCutBest), last);

    // The garbage state keeps the last size, and every written sector in it is garbage, with no
    // old, new or zero sector.
    std::string torn = play(standin::kPowerCutGarbage);
    ASSERT_EQ(torn.size(), last.size());
    SectorFates garbage = fatesOf(torn, flushed, last, standin::kPowerCutGarbage);
    EXPECT_TRUE(garbage.garbage);
    EXPECT_FALSE(garbage.old || garbage.last || garbage.zeros);

    SectorFates seen;
    // Each seed from 3 to 39 picks a mix of fates; across them all four must appear at least once.
    for (uint64_t seed = 3; seed < 40; ++seed) {
        SectorFates fates = fatesOf(play(seed), flushed, last, seed);
        seen.old |= fates.old;
        seen.last |= fates.last;
        seen.zeros |= fates.zeros;
        seen.garbage |= fates.garbage;
    }
    EXPECT_TRUE(seen.old && seen.last && seen.zeros && seen.garbage);
}

// Counts entries of root whose names start with "powercut-aside." (rfind at position 0 is a prefix
// test); a root that cannot be opened counts 0.
size_t asideFolders(const std::string& root) {
    size_t found = 0;
    DIR* folder = opendir(root.c_str());
    if (!folder) return 0;
    while (dirent* entry = readdir(folder)) {
        found += std::string(entry->d_name).rfind("powercut-aside.", 0) == 0;
    }
    closedir(folder);
    return found;
}

// A deletion under the journal leaves one aside folder in the machine's root; a second TestMachine
// has a root of its own and gets its own aside folder, and one cut must remove the folders of
// both.
TEST_F(PowerCut, EveryMachineRootsAsideFolderIsRemoved) {
    put("first.txt", "1");
    ASSERT_TRUE(DeleteFileA("C:\\first.txt"));
    ASSERT_EQ(asideFolders(machine.root), 1u);
    standin::TestMachine second;  // WINDOWS_ROOT moves
    second.writeFile("drive_c/second.txt", "2");
    ASSERT_TRUE(DeleteFileA("C:\\second.txt"));
    ASSERT_EQ(asideFolders(second.root), 1u);
    EXPECT_TRUE(cut(standin::kPowerCutBest));
    EXPECT_EQ(asideFolders(second.root), 0u);
    EXPECT_EQ(asideFolders(machine.root), 0u);
}

// How the process ends when the power fails at a call or after the program: as the power does,
// or, when the stand-in cannot make the state it picked, with a status of its own that no
// program ends with.
TEST_F(PowerCut, ACutThatCannotBePlayedIsTheStandInsFault) {
    // The threadsafe style runs each death test in a freshly started copy of the test binary
    // rather than a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* label;
        bool atExit;
        bool broken;
        std::function<void(const filetest::FileTest&)> damage;
    };
    auto unlinkMade = [](const filetest::FileTest& test) { unlink(test.host("made.txt").c_str()); };
    const Row rows[] = {
        {"nothing in the way", false, false, [](const filetest::FileTest&) {}},
        {"a file made, then unlinked behind the journal", false, true, unlinkMade},
        {"the registry's file replaced behind the journal", false, true,
         [](const filetest::FileTest& test) { unlink(test.machine.path("registry.db").c_str()); }},
        {"at the end, nothing in the way", true, false, [](const filetest::FileTest&) {}},
        {"at the end, a file made, then unlinked behind the journal", true, true, unlinkMade},
    };
    // Each row expects the process to end as the power does, by SIGKILL, unless the row damages
    // the host state, which must end with kPowerCutModelFault, or cuts at exit with nothing in the
    // way, which ends with status 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::function<bool(int)> ended = ::testing::KilledBySignal(SIGKILL);
        if (row.broken || row.atExit) {
            ended = ::testing::ExitedWithCode(row.broken ? standin::kPowerCutModelFault : 0);
        }
        // The block runs in a child process; for broken rows standard error must match the fault
        // message, while the empty pattern for the other rows matches any output.
        EXPECT_EXIT(
            {
                if (row.atExit) standin::startJournaling(true, standin::kPowerCutWorst);
                write("C:\\made.txt", "x", false, CREATE_ALWAYS);
                RegistryKey key;
                RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                key.receive(), nullptr);
                row.damage(*this);
                if (row.atExit) exit(0);
                standin::cutPower(standin::holdJournal(), standin::kPowerCutWorst);
            },
            ended, row.broken ? "windows machine: the power cut could not be played: " : "");
    }
}

// ---- The registry.

// The whole registry as lines: each key's path, then each of its values as path:name=data, in
// the order the registry enumerates them.
void dumpKey(HKEY key, const std::string& path, std::string& out) {
    // Values are read by index until the call fails; the name and data sizes are reset on each
    // pass because each call overwrites them with the lengths it returned.
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        BYTE data[256];
        DWORD dataSize = sizeof data;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, nullptr, data, &dataSize) !=
            ERROR_SUCCESS) {
            break;
        }
        out += path + ":" + name + "=" +
               std::string(reinterpret_cast<const char*>(data), dataSize) + "\n";
    }
    // Subkeys follow the key's values, each written as its path and then dumped in full before the
    // next sibling, so the dump lists a whole subtree in order.
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        // The root's path is empty, so top-level keys such as SOFTWARE appear without a leading
        // backslash.
        std::string subPath = path.empty() ? name : path + "\\" + name;
        out += subPath + "\n";
        RegistryKey sub;
        EXPECT_EQ(RegOpenKeyExA(key, name, 0, KEY_READ, sub.receive()), ERROR_SUCCESS);
        dumpKey(sub.get(), subPath, out);
    }
}

std::string dumpRegistry() {
    std::string out;
    dumpKey(HKEY_LOCAL_MACHINE, "", out);
    return out;
}

// Creates the key, with any missing parents, or opens it when it exists, and hands back the open
// key.
RegistryKey makeKey(const char* path) {
    RegistryKey key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.receive(), nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

// The data is stored as REG_SZ of exactly data.size() bytes, with no terminating NUL, which is why
// the dump shows it as plain text such as Dir=d.
void setValue(const char* path, const char* name, const std::string& data) {
    EXPECT_EQ(
        RegSetValueExA(makeKey(path).get(), name, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS)
        << path << ":" << name;
}

// An empty path flushes HKEY_LOCAL_MACHINE itself; any other path is opened for reading and that
// key is flushed.
void flushKey(const char* path) {
    RegistryKey key;
    HKEY handle = HKEY_LOCAL_MACHINE;
    if (*path) {
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.receive()),
                  ERROR_SUCCESS)
            << path;
        handle = key.get();
    }
    EXPECT_EQ(RegFlushKey(handle), ERROR_SUCCESS) << path;
}

// The registry every case starts from, made before the cut's journal knew of it.
const char kBefore[] =
    "SOFTWARE\n"
    "SOFTWARE\\Other\n"
    "SOFTWARE\\VANTRE\n"
    "SOFTWARE\\VANTRE\\Game\n"
    "SOFTWARE\\VANTRE\\Game:Dir=d\n"
    "SOFTWARE\\VANTRE\\Game:CD=c\n";

// SOFTWARE, SOFTWARE\VANTRE and SOFTWARE\VANTRE\Game are made by setValue on the way; Dir is set
// before CD, the order kBefore lists them in.
void makeBefore() {
    makeKey("SOFTWARE\\Other");
    setValue("SOFTWARE\\VANTRE\\Game", "Dir", "d");
    setValue("SOFTWARE\\VANTRE\\Game", "CD", "c");
}

// kBefore with lines taken out and others put in after a given line.
std::string edited(std::vector<std::string> out,
                   std::vector<std::pair<std::string, std::string>> in = {}) {
    // Each line to take out removes its first occurrence; each insertion goes after the first
    // occurrence of its after line, or at the start when after is empty. Insertions run in order,
    // so one can follow a line an earlier one put in, as the SOFTWARE\New rows do.
    std::string text = kBefore;
    for (const std::string& line : out) {
        size_t at = text.find(line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) text.erase(at, line.size() + 1);
    }
    for (const auto& [after, line] : in) {
        size_t at = after.empty() ? 0 : text.find(after + "\n");
        EXPECT_NE(at, std::string::npos) << after;
        if (at != std::string::npos)
            text.insert(after.empty() ? 0 : at + after.size() + 1, line + "\n");
    }
    return text;
}

using PowerCutRegistry = PowerCut;

TEST_F(PowerCutRegistry, ChangesSinceTheirKeysFlushAreWhatACutMayLose) {
    const std::string game = "SOFTWARE\\VANTRE\\Game";
    struct Row {
        const char* label;
        std::function<void()> steps;
        uint64_t seed;
        std::string expected;
    };
    const uint64_t worst = standin::kPowerCutWorst, best = standin::kPowerCutBest;
    const Row rows[] = {
        {"a value set, not flushed", [] { setValue("SOFTWARE\\VANTRE\\Game", "InstType", "1"); },
         worst, kBefore},
        {"a value set, not flushed, best state",
         [] { setValue("SOFTWARE\\VANTRE\\Game", "InstType", "1"); }, best,
         edited({}, {{game + ":CD=c", game + ":InstType=1"}})},
        {"a value set and its key flushed",
         [] {
             // A key's own flush keeps the values set in it.
             setValue("SOFTWARE\\VANTRE\\Game", "InstType", "1");
             flushKey("SOFTWARE\\VANTRE\\Game");
         },
         worst, edited({}, {{game + ":CD=c", game + ":InstType=1"}})},
        {"a value set and other keys flushed, the parent and the root among them",
         [] {
             // Flushing the parent, a sibling and the root keeps nothing of Game's unflushed
             // value.
             setValue("SOFTWARE\\VANTRE\\Game", "InstType", "1");
             flushKey("SOFTWARE\\VANTRE");
             flushKey("SOFTWARE\\Other");
             flushKey("");
         },
         worst, kBefore},
        {"a value overwritten comes back with its data, in its place",
         [] { setValue("SOFTWARE\\VANTRE\\Game", "Dir", "new"); }, worst, kBefore},
        {"a value deleted comes back in its place",
         [] { RegDeleteValueA(makeKey("SOFTWARE\\VANTRE\\Game").get(), "Dir"); }, worst, kBefore},
        {"a key made with a value, the key alone flushed",
         [] {
             // The new key is flushed, but SOFTWARE, which holds its name, is not, so the key is
             // lost with its value.
             setValue("SOFTWARE\\New\\Rec", "v", "1");
             flushKey("SOFTWARE\\New\\Rec");
         },
         worst, kBefore},
        {"a key made with a value in an old key, the parent alone flushed",
         [] {
             // The parent's flush would keep Rec's name, but Rec itself is never flushed, so the
             // worst state loses it.
             setValue("SOFTWARE\\VANTRE\\Rec", "v", "1");
             flushKey("SOFTWARE\\VANTRE");
         },
         worst, kBefore},
        {"keys made with a value, every key made and the parent above them flushed",
         [] {
             // New keys survive only when each of them and the existing key above them are
             // flushed.
             setValue("SOFTWARE\\New\\Rec", "v", "1");
             flushKey("SOFTWARE\\New\\Rec");
             flushKey("SOFTWARE\\New");
             flushKey("SOFTWARE");
         },
         worst,
         edited({}, {{"SOFTWARE", "SOFTWARE\\New"},
                     {"SOFTWARE\\New", "SOFTWARE\\New\\Rec"},
                     {"SOFTWARE\\New\\Rec", "SOFTWARE\\New\\Rec:v=1"}})},
        {"a key deleted comes back with its values",
         [] { RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game"); }, worst, kBefore},
        {"a key deleted, the key flushed before",
         [] {
             // A flush before the deletion does not commit the deletion, so the key comes back
             // with its values.
             flushKey("SOFTWARE\\VANTRE\\Game");
             RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game");
         },
         worst, kBefore},
        {"a key deleted and its parent flushed",
         [] {
             // The deletion is recorded in the parent, so flushing the parent makes it stick.
             RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game");
             flushKey("SOFTWARE\\VANTRE");
         },
         worst, edited({game, game + ":Dir=d", game + ":CD=c"})},
        {"a value set, then its key deleted and the deletion flushed",
         [] {
             // Once the deletion sticks, the unflushed value set before it is gone with the key.
             setValue("SOFTWARE\\VANTRE\\Game", "InstType", "1");
             RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game");
             flushKey("SOFTWARE\\VANTRE");
         },
         worst, edited({game, game + ":Dir=d", game + ":CD=c"})},
        {"a key deleted and made again, not flushed",
         [] {
             // Neither the deletion nor the new Dir is flushed, so the original key and its values
             // return.
             RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game");
             setValue("SOFTWARE\\VANTRE\\Game", "Dir", "other");
         },
         worst, kBefore},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row gets a machine of its own, so no row sees another's registry.
        standin::TestMachine fresh;
        makeBefore();
        // The journal forgets what is kept, so the cases start from a registry it never saw.
        ASSERT_TRUE(cut(standin::kPowerCutBest));
        ASSERT_EQ(dumpRegistry(), kBefore);
        row.steps();
        EXPECT_TRUE(cut(row.seed));
        EXPECT_EQ(dumpRegistry(), row.expected);
    }
}

// Four values set in order on K, never flushed: after a cut K must hold the first n of them for
// some n from 0 to 4. At least one seed must keep some but not all; after the inner loop prefix
// holds all four, so the check excludes both ends.
TEST_F(PowerCutRegistry, AKeysUnflushedChangesSurviveAsAPrefixOfTheirOrder) {
    const char* names[] = {"A", "B", "C", "D"};
    bool sawBetween = false;
    for (uint64_t seed = 2; seed < 40; ++seed) {
        standin::TestMachine fresh;
        makeKey("K");
        ASSERT_TRUE(cut(standin::kPowerCutBest));
        for (const char* name : names) setValue("K", name, name);
        ASSERT_TRUE(cut(seed));
        std::string dump = dumpRegistry();
        std::string prefix = "K\n";
        bool matched = dump == prefix;
        for (const char* name : names) {
            prefix += std::string("K:") + name + "=" + name + "\n";
            matched = matched || dump == prefix;
        }
        EXPECT_TRUE(matched) << "seed " << seed << ":\n" << dump;
        sawBetween = sawBetween || (dump != "K\n" && dump != prefix);
    }
    EXPECT_TRUE(sawBetween);
}

// A settings line is "powercut" followed by a call name and a call number of at least 1, or by
// exit with no number, and optionally by "seed" and a number; seed defaults to 0 and any extra
// word refuses the line.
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
        // A valid line must yield a power cut to compare.
        ASSERT_TRUE(settings.powerCut) << c.line;
        EXPECT_EQ(settings.powerCut->operation, c.operation) << c.line;
        EXPECT_EQ(settings.powerCut->call, c.call) << c.line;
        EXPECT_EQ(settings.powerCut->seed, c.seed) << c.line;
    }
}

}  // namespace
