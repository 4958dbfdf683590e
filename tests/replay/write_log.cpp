// Reading and replaying the log of the `log-writes` target. Its layout: the super block in the
// first sector (magic, version, number of entries, sector size, little-endian), then for each
// entry one sector holding the entry's header (sector, number of sectors, flags, length of its
// own data; a mark's name follows the header) and, unless it is a discard, the sectors written.
#include "tests/replay/write_log.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace replay {
namespace {

constexpr uint64_t kMagic = 0x6a736677736872;
constexpr uint64_t kVersion = 1;
constexpr size_t kHeaderBytes = 32;

uint64_t little64(const unsigned char* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

uint32_t little32(const unsigned char* bytes) {
    return static_cast<uint32_t>(little64(bytes) & 0xffffffffu);
}

void readExactly(int fd, unsigned char* buffer, size_t size, uint64_t offset) {
    while (size > 0) {
        ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got <= 0) throw std::runtime_error("the log ends before its entries do");
        buffer += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
}

void writeExactly(int fd, const unsigned char* buffer, size_t size, uint64_t offset) {
    while (size > 0) {
        ssize_t put = pwrite(fd, buffer, size, static_cast<off_t>(offset));
        if (put <= 0) throw std::runtime_error("cannot write the replay device");
        buffer += put;
        size -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
}

std::string kindOf(const LogEntry& entry) {
    if (entry.flags & kMarkEntry) return "mark " + entry.mark;
    if (entry.flags & kFuaEntry) return "fua";
    return "flush";
}

}  // namespace

WriteLog readWriteLog(int fd) {
    // The super block's 28 bytes are read from a whole sector of the smallest size.
    unsigned char super[512];
    readExactly(fd, super, sizeof super, 0);
    if (little64(super) != kMagic) throw std::runtime_error("not a log of the log-writes target");
    if (little64(super + 8) != kVersion) throw std::runtime_error("a log of another version");
    WriteLog log;
    uint64_t count = little64(super + 16);
    log.sectorSize = little32(super + 24);
    if (log.sectorSize < 512 || log.sectorSize > 65536 || (log.sectorSize & (log.sectorSize - 1)))
        throw std::runtime_error("the log's sector size is not one a disk has");
    std::vector<unsigned char> sector(log.sectorSize);
    uint64_t offset = log.sectorSize;
    for (uint64_t i = 0; i < count; ++i) {
        readExactly(fd, sector.data(), sector.size(), offset);
        LogEntry entry;
        entry.sector = little64(sector.data());
        entry.sectors = little64(sector.data() + 8);
        entry.flags = little64(sector.data() + 16);
        uint64_t dataLength = little64(sector.data() + 24);
        if (entry.flags & kMarkEntry) {
            if (dataLength > log.sectorSize - kHeaderBytes)
                throw std::runtime_error("a mark longer than its sector");
            entry.mark.assign(reinterpret_cast<const char*>(sector.data()) + kHeaderBytes,
                              dataLength);
        }
        entry.dataOffset = offset + log.sectorSize;
        offset = entry.dataOffset;
        if (!(entry.flags & kDiscardEntry)) offset += entry.sectors * log.sectorSize;
        log.entries.push_back(std::move(entry));
    }
    return log;
}

void applyEntries(int logFd, int targetFd, const WriteLog& log, size_t from, size_t to) {
    std::vector<unsigned char> buffer;
    for (size_t i = from; i < to && i < log.entries.size(); ++i) {
        const LogEntry& entry = log.entries[i];
        if (entry.sectors == 0) continue;
        size_t bytes = static_cast<size_t>(entry.sectors) * log.sectorSize;
        uint64_t where = entry.sector * log.sectorSize;
        buffer.assign(bytes, 0);
        // A discarded range reads back as zeros, as most disks give it.
        if (!(entry.flags & kDiscardEntry))
            readExactly(logFd, buffer.data(), bytes, entry.dataOffset);
        writeExactly(targetFd, buffer.data(), bytes, where);
    }
}

std::vector<ReplayPoint> replayPoints(const WriteLog& log, const std::string& start,
                                      const std::string& done) {
    std::vector<ReplayPoint> points;
    bool started = start.empty();
    bool finished = false;
    bool changed = true;
    for (size_t i = 0; i < log.entries.size(); ++i) {
        const LogEntry& entry = log.entries[i];
        bool isMark = entry.flags & kMarkEntry;
        if (isMark && entry.mark == start) started = true;
        if (isMark && !done.empty() && entry.mark == done) finished = true;
        if (entry.sectors > 0) changed = true;
        if (!started || !(entry.flags & (kFlushEntry | kFuaEntry | kMarkEntry))) continue;
        points.push_back({i, kindOf(entry), changed, finished});
        changed = false;
    }
    return points;
}

std::vector<ReplayPoint> boundedPoints(const std::vector<ReplayPoint>& points, size_t limit) {
    // Only states that differ from the one before, in what the disk holds or in what is
    // expected of it.
    std::vector<ReplayPoint> distinct;
    for (const ReplayPoint& point : points) {
        if (distinct.empty() || point.changed || point.afterDone != distinct.back().afterDone)
            distinct.push_back(point);
    }
    if (limit == 0 || distinct.size() <= limit) return distinct;
    // Evenly spaced ones from the first to the last, and the first after `done`.
    size_t spaced = std::max<size_t>(limit, 3) - 1;
    std::vector<bool> taken(distinct.size(), false);
    for (size_t k = 0; k < spaced; ++k) taken[k * (distinct.size() - 1) / (spaced - 1)] = true;
    auto firstDone = std::find_if(distinct.begin(), distinct.end(),
                                  [](const ReplayPoint& point) { return point.afterDone; });
    if (firstDone != distinct.end())
        taken[static_cast<size_t>(firstDone - distinct.begin())] = true;
    std::vector<ReplayPoint> chosen;
    for (size_t i = 0; i < distinct.size(); ++i) {
        if (taken[i]) chosen.push_back(distinct[i]);
    }
    return chosen;
}

}  // namespace replay
