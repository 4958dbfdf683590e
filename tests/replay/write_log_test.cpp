// The log of the log-writes target read and replayed: logs written here byte by byte as the
// target lays them out, replayed onto a small device file.
#include "tests/replay/write_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace replay {
namespace {

// One entry as the target logs it: a write of `data` (whole sectors) at `sector`, a flush
// without data, a discard of `sectors`, or a mark.
struct Logged {
    uint64_t flags;
    uint64_t sector;
    std::string data;    // a write's sectors
    uint64_t discarded;  // a discard's length in sectors
    std::string mark;
};

void putLittle(std::string& bytes, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

std::string logOf(const std::vector<Logged>& entries, uint32_t sectorSize = 512,
                  uint64_t magic = 0x6a736677736872) {
    std::string bytes(sectorSize, '\0');
    putLittle(bytes, 0, magic, 8);
    putLittle(bytes, 8, 1, 8);
    putLittle(bytes, 16, entries.size(), 8);
    putLittle(bytes, 24, sectorSize, 4);
    for (const Logged& entry : entries) {
        std::string header(sectorSize, '\0');
        uint64_t sectors =
            entry.flags & kDiscardEntry ? entry.discarded : entry.data.size() / sectorSize;
        putLittle(header, 0, entry.sector, 8);
        putLittle(header, 8, sectors, 8);
        putLittle(header, 16, entry.flags, 8);
        putLittle(header, 24, entry.mark.size(), 8);
        header.replace(32, entry.mark.size(), entry.mark);
        bytes += header + entry.data;
    }
    return bytes;
}

// A file for the test's life: a log, or the device replayed onto.
struct TempFile {
    std::string path;
    int fd = -1;
    explicit TempFile(const std::string& content) {
        char name[] = "/tmp/write_log_test.XXXXXX";
        fd = mkstemp(name);
        path = name;
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    }
    ~TempFile() {
        close(fd);
        unlink(path.c_str());
    }
    std::string content() const {
        std::string bytes(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
        EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        return bytes;
    }
};

std::string sectors(char fill, size_t count) { return std::string(512 * count, fill); }

// Writes of two sectors and one sector, a flush, a FUA write, a mark, a discard, a mark.
const std::vector<Logged> kWorkload = {
    {0, 2, sectors('a', 2), 0, ""}, {0, 5, sectors('b', 1), 0, ""},
    {kFlushEntry, 0, "", 0, ""},    {kFuaEntry, 3, sectors('c', 1), 0, ""},
    {kMarkEntry, 0, "", 0, "done"}, {kDiscardEntry, 2, "", 2, ""},
    {kFlushEntry, 0, "", 0, ""},    {kMarkEntry, 0, "", 0, "end"},
};

TEST(WriteLog, EntriesAreReadWhereTheTargetLaysThemOut) {
    TempFile file(logOf(kWorkload));
    WriteLog log = readWriteLog(file.fd);
    ASSERT_EQ(log.entries.size(), kWorkload.size());
    EXPECT_EQ(log.sectorSize, 512u);
    // After the super block: header, 2 sectors; header, 1; header; header, 1; header...
    std::vector<uint64_t> dataOffsets = {1024, 2560, 3584, 4096, 5120, 5632, 6144, 6656};
    for (size_t i = 0; i < kWorkload.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.entries[i].dataOffset, dataOffsets[i]);
        EXPECT_EQ(log.entries[i].flags, kWorkload[i].flags);
        EXPECT_EQ(log.entries[i].sector, kWorkload[i].sector);
        EXPECT_EQ(log.entries[i].mark, kWorkload[i].mark);
    }
    EXPECT_EQ(log.entries[5].sectors, 2u);
}

TEST(WriteLog, ReplayUpToAnEntryGivesTheDiskThen) {
    TempFile file(logOf(kWorkload));
    WriteLog log = readWriteLog(file.fd);
    struct Case {
        size_t entries;  // how many are written
        std::string disk;
    };
    std::string empty = sectors('\0', 1);
    const Case cases[] = {
        {0, sectors('\0', 8)},
        {1, empty + empty + sectors('a', 2) + empty + empty + empty + empty},
        {4, empty + empty + sectors('a', 1) + sectors('c', 1) + empty + sectors('b', 1) + empty +
                empty},
        // The discard reads back as zeros.
        {8, empty + empty + empty + empty + empty + sectors('b', 1) + empty + empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        TempFile device(sectors('\0', 8));
        applyEntries(file.fd, device.fd, log, 0, c.entries);
        EXPECT_EQ(device.content(), c.disk);
    }
}

TEST(WriteLog, ReplayInStepsEqualsReplayAtOnce) {
    TempFile file(logOf(kWorkload));
    WriteLog log = readWriteLog(file.fd);
    TempFile stepwise(sectors('\0', 8)), atOnce(sectors('\0', 8));
    size_t written = 0;
    for (const ReplayPoint& point : replayPoints(log, "", "")) {
        applyEntries(file.fd, stepwise.fd, log, written, point.entry + 1);
        written = point.entry + 1;
    }
    applyEntries(file.fd, atOnce.fd, log, 0, log.entries.size());
    EXPECT_EQ(stepwise.content(), atOnce.content());
}

TEST(WriteLog, PointsAreTheFlushesFuaWritesAndMarksFromTheStart) {
    TempFile file(logOf(kWorkload));
    WriteLog log = readWriteLog(file.fd);
    struct Case {
        std::string start, done;
        std::vector<size_t> entries;
        std::vector<bool> afterDone;
    };
    const Case cases[] = {
        {"", "", {2, 3, 4, 6, 7}, {false, false, false, false, false}},
        {"", "done", {2, 3, 4, 6, 7}, {false, false, true, true, true}},
        {"done", "done", {4, 6, 7}, {true, true, true}},
        {"missing", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + "/" + c.done);
        std::vector<ReplayPoint> points = replayPoints(log, c.start, c.done);
        std::vector<size_t> entries;
        std::vector<bool> afterDone;
        for (const ReplayPoint& point : points) {
            entries.push_back(point.entry);
            afterDone.push_back(point.afterDone);
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(afterDone, c.afterDone);
    }
    std::vector<ReplayPoint> points = replayPoints(log, "", "done");
    EXPECT_EQ(points[2].kind, "mark done");
    EXPECT_EQ(points[1].kind, "fua");
    // The mark follows the FUA write with nothing written between; the flush after the discard
    // follows a change.
    EXPECT_FALSE(points[2].changed);
    EXPECT_TRUE(points[3].changed);
}

TEST(WriteLog, BoundedPointsKeepTheEndsAndTheFirstAfterDone) {
    // 40 flushes each after a write; the mark after the 30th.
    std::vector<Logged> entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back({0, static_cast<uint64_t>(i), sectors('x', 1), 0, ""});
        entries.push_back({kFlushEntry, 0, "", 0, ""});
        if (i == 29) entries.push_back({kMarkEntry, 0, "", 0, "done"});
    }
    TempFile file(logOf(entries));
    std::vector<ReplayPoint> points = replayPoints(readWriteLog(file.fd), "", "done");
    ASSERT_EQ(points.size(), 41u);
    // The mark adds no state of the disk, but it is the first whose completion is expected.
    EXPECT_EQ(boundedPoints(points, 0).size(), 41u);
    for (size_t limit : {3u, 5u, 10u, 40u}) {
        SCOPED_TRACE(limit);
        std::vector<ReplayPoint> chosen = boundedPoints(points, limit);
        EXPECT_LE(chosen.size(), limit);
        EXPECT_EQ(chosen.front().entry, points.front().entry);
        EXPECT_EQ(chosen.back().entry, points.back().entry);
        size_t marks = 0;
        for (const ReplayPoint& point : chosen) marks += point.kind == "mark done";
        EXPECT_EQ(marks, 1u);
    }
}

TEST(WriteLog, LogsThatAreNotTheTargetsAreRefused) {
    std::string truncated = logOf(kWorkload);
    truncated.resize(truncated.size() - 600);
    const std::string cases[] = {
        logOf(kWorkload, 512, 0x1234),
        logOf(kWorkload, 500),
        truncated,
        "",
    };
    for (const std::string& bytes : cases) {
        TempFile file(bytes);
        EXPECT_THROW(readWriteLog(file.fd), std::runtime_error);
    }
}

}  // namespace
}  // namespace replay
