// The block copy: sizes at the block edges, the cancel states it meets, and a destination that
// only ever holds its old content or the whole new one.
#include <gtest/gtest.h>

#include <dirent.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "engine/file_copy.h"
#include "engine/tests/engine_fixture.h"
#include "platform/owners.h"

namespace {

// Each byte depends on its position: seven more per step, and one more again every 251 bytes,
// wrapping in a char. A block written at the wrong offset or twice then differs from the source.
// For example, with first 'a', byte 0 is 'a', byte 1 is 'a'+7 and byte 251 is 'a'+1757+1 modulo
// 256. Tests pass a different first for each size, so content left over from an earlier size
// cannot pass for the new one.
std::string content(size_t size, char first) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i * 7 + i / 251);
    return bytes;
}

// Sorted names in a host folder, without any name that begins with a dot. This hides ".", ".." and
// the .keep marker, so the list shows only real files, temporary ones included. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> folderEntries(const std::string& hostFolder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(hostFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// SetUp makes c:\dst exist through a hidden .keep file. The source and the destination are named
// as the engine sees them; the checks read the same files under drive_c on the host.
struct CopyTest : EngineTest {
    void SetUp() override { machine.writeFile("drive_c/dst/.keep", ""); }
    const char* source = "c:\\src\\file.pac";
    const char* destination = "c:\\dst\\file.pac";
};

// bytesCopied starts at 10 to show that the copy adds the size to it: 65537 bytes must leave
// 65547. Both handles must be closed afterwards, and the folder must hold file.pac alone, with no
// temporary file beside it.
TEST_F(CopyTest, CopiesEverySizeWhole) {
    for (size_t size : {size_t{0}, size_t{1000}, size_t{65535}, size_t{65536}, size_t{65537},
                        size_t{3 * 65536 + 17}}) {
        SCOPED_TRACE(size);
        std::string bytes = content(size, static_cast<char>(size));
        machine.writeFile("drive_c/src/file.pac", bytes);
        machine.writeFile("drive_c/dst/file.pac", "old content");
        engine.bytesCopied = 10;
        EXPECT_TRUE(engine.copyFile(destination, source));
        EXPECT_EQ(machine.readFile("drive_c/dst/file.pac"), bytes);
        EXPECT_EQ(engine.bytesCopied, 10 + size);
        EXPECT_EQ(engine.srcFile, nullptr);
        EXPECT_EQ(engine.dstFile, nullptr);
        EXPECT_EQ(folderEntries(machine.path("drive_c/dst")),
                  (std::vector<std::string>{"file.pac"}));
    }
}

// Each row: the state a copy starts in, whether the destination takes the new content, and the
// state the copy leaves.
TEST_F(CopyTest, StartingCancelStates) {
    // Only Requested stops the copy. It becomes Acknowledged, leaves the old content and adds
    // nothing to bytesCopied, yet copyFile still returns true. Acknowledged and Stopped copy as
    // None does.
    struct Row {
        CancelState start;
        bool replaced;
        CancelState after;
    } rows[] = {
        {CancelState::None, true, CancelState::None},
        {CancelState::Requested, false, CancelState::Acknowledged},
        {CancelState::Acknowledged, true, CancelState::Acknowledged},
        {CancelState::Stopped, true, CancelState::Stopped},
    };
    // 2 * 65536 + 5 = 131077 bytes, two whole blocks and five bytes, so the copy passes more than
    // one block.
    std::string bytes = content(2 * 65536 + 5, 'a');
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.start));
        machine.writeFile("drive_c/src/file.pac", bytes);
        machine.writeFile("drive_c/dst/file.pac", "old content");
        engine.cancelState = row.start;
        engine.bytesCopied = 0;
        EXPECT_TRUE(engine.copyFile(destination, source));
        EXPECT_EQ(engine.cancelState, row.after);
        EXPECT_EQ(machine.readFile("drive_c/dst/file.pac"), row.replaced ? bytes : "old content");
        EXPECT_EQ(engine.bytesCopied, row.replaced ? bytes.size() : 0u);
        EXPECT_EQ(folderEntries(machine.path("drive_c/dst")),
                  (std::vector<std::string>{"file.pac"}));
    }
}

// The three failures run in turn on one engine: no source, a destination folder that does not
// exist, and a read-only destination. bytesCopied must stay 0 across all of them.
TEST_F(CopyTest, FailsWithoutSourceOrWritableDestination) {
    machine.writeFile("drive_c/dst/file.pac", "old content");
    EXPECT_FALSE(engine.copyFile(destination, source));  // no source
    machine.writeFile("drive_c/src/file.pac", "new");
    EXPECT_FALSE(engine.copyFile("c:\\missing\\file.pac", source));
    // The read-only attribute is set through the platform call, so the copy meets it the way it
    // would meet a protected installed file.
    ASSERT_TRUE(SetFileAttributesA(destination, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(engine.copyFile(destination, source));
    EXPECT_EQ(machine.readFile("drive_c/dst/file.pac"), "old content");
    EXPECT_EQ(engine.bytesCopied, 0u);
    EXPECT_EQ(engine.srcFile, nullptr);
}

// Share mode 0 keeps any other open of the destination from succeeding while held lives. The copy
// must fail without changing the old content and without leaving a temporary file.
TEST_F(CopyTest, ADestinationHeldOpenWithoutSharingKeepsItsContent) {
    machine.writeFile("drive_c/src/file.pac", "new");
    machine.writeFile("drive_c/dst/file.pac", "old content");
    FileHandle held(CreateFileA(destination, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(engine.copyFile(destination, source));
    held.close();
    EXPECT_EQ(machine.readFile("drive_c/dst/file.pac"), "old content");
    EXPECT_EQ(folderEntries(machine.path("drive_c/dst")), (std::vector<std::string>{"file.pac"}));
}

#ifndef _WIN32
// The fault and program-path hooks exist only in the Linux build, so these tests are compiled
// there alone.
struct StandinOnlyCopyTest : CopyTest {};

// A full disk or a failing device midway: the installed file keeps its old content whole.
TEST_F(StandinOnlyCopyTest, AFaultMidwayLeavesTheDestinationAsItWas) {
    struct Row {
        const char* name;
        bool writes;
        int error;
    } rows[] = {
        {"disk full", true, ENOSPC}, {"write error", true, EIO}, {"read error", false, EIO}};
    // 5 * 65536 + 3 = 327683 bytes, so a fault can strike after some blocks have been copied.
    std::string bytes = content(5 * 65536 + 3, 'q');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        machine.writeFile("drive_c/src/file.pac", bytes);
        machine.writeFile("drive_c/dst/file.pac", "old content");
        if (row.writes) {
            // The fault is armed just before the copy and cleared right after it, before the
            // checks, so the checks' own host reads and listings do not fail.
            standin::failHostWrites(100000, row.error);
        } else {
            standin::failHostReads(100000, row.error);
        }
        EXPECT_FALSE(engine.copyFile(destination, source));
        standin::clearHostFaults();
        EXPECT_EQ(machine.readFile("drive_c/dst/file.pac"), "old content");
        EXPECT_EQ(folderEntries(machine.path("drive_c/dst")),
                  (std::vector<std::string>{"file.pac"}));
    }
}

// Sizes of 4 GiB and more are read whole (sparse files, which take no room on the disk).
TEST_F(StandinOnlyCopyTest, FileSizeIsWhole) {
    // A sparse file of each size is made by truncate, with no data written. 0xFFFFFFFF is the
    // largest size that fits in 32 bits. 4 GiB has low 32 bits of 0, so a size read as 32 bits
    // only would come back as 0. The other sizes also have their high half set.
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    machine.writeFile("drive_c/src/file.pac", "");
    for (uint64_t size : {uint64_t{0}, uint64_t{70000}, uint64_t{0xFFFFFFFF}, 4 * kGiB,
                          4 * kGiB + 300 * (uint64_t{1} << 20), 9 * kGiB + 12345}) {
        SCOPED_TRACE(size);
        // truncate grows or shrinks the same file for each row, so the sizes need no order.
        ASSERT_EQ(truncate(machine.path("drive_c/src/file.pac").c_str(), static_cast<off_t>(size)),
                  0);
        EXPECT_EQ(fileSize(source), size);
    }
}

// A source that is 4 GiB longer by the time the copy is checked: the copy agrees with it in the
// size's low 32 bits only, and must not replace the installed file. The platform's whole-file
// copy fails here, so that nothing repairs the copy.
TEST_F(StandinOnlyCopyTest, ACopyOfTheSizesLowHalfOnlyReplacesNothing) {
    // The source starts at 1000 bytes. During the copy it grows to 2^32 + 1000, whose low 32 bits
    // still read 1000.
    machine.writeFile("drive_c/src/file.pac", std::string(1000, 'n'));
    machine.writeFile("drive_c/dst/file.pac", "old content");
    machine.writeFile("settings", "fail CopyFileA\n");
    std::string sourceHost = machine.path("drive_c/src/file.pac");
    bool grown = false;
    {
        // The watcher calls back on each host write while it lives. grown makes the source grow
        // only once, and the block ends the watch before the checks.
        standin::WatchedHostWrites growTheSource([&](uint64_t) {
            if (!grown) grown = truncate(sourceHost.c_str(), (off_t{1} << 32) + 1000) == 0;
        });
        EXPECT_FALSE(engine.copyFile(destination, source));
    }
    EXPECT_TRUE(grown);
    EXPECT_EQ(machine.readFile("drive_c/dst/file.pac"), "old content");
    EXPECT_EQ(folderEntries(machine.path("drive_c/dst")), (std::vector<std::string>{"file.pac"}));
}
#endif

// A missing file gives 0 rather than a failure. A file held open with only FILE_SHARE_READ also
// gives 0, while the same file gives 70000 when nothing holds it.
TEST_F(CopyTest, FileSizeOfMissingAndHeldFilesIsZero) {
    machine.writeFile("drive_c/src/file.pac", content(70000, 'z'));
    EXPECT_EQ(fileSize(source), 70000u);
    EXPECT_EQ(fileSize("c:\\src\\missing.pac"), 0u);
    FileHandle held(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(fileSize(source), 0u);  // the size query asks for the file alone
}

}  // namespace
