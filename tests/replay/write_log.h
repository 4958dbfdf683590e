// The log of block writes that the kernel's device-mapper `log-writes` target keeps: its super
// block, one sector a write, flush, FUA, discard or mark, each followed by the data written.
// Replayed onto an empty device up to an entry, the log gives the disk as it stood then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

// What an entry is (it may be more than one: a FUA write with a flush before it).
constexpr uint64_t kFlushEntry = 1 << 0;
constexpr uint64_t kFuaEntry = 1 << 1;
constexpr uint64_t kDiscardEntry = 1 << 2;
constexpr uint64_t kMarkEntry = 1 << 3;

struct LogEntry {
    uint64_t sector = 0;      // where the write went, in the log's sectors
    uint64_t sectors = 0;     // how many it wrote (a discard: how many it discarded)
    uint64_t flags = 0;       // k...Entry
    uint64_t dataOffset = 0;  // byte offset in the log of the data written
    std::string mark;         // the name of a mark
};

struct WriteLog {
    uint32_t sectorSize = 512;
    std::vector<LogEntry> entries;
};

// Reads the super block and the entries' headers of the log in `fd`; throws on a log whose
// magic, version or sector size is not the target's, or whose entries run past its end.
WriteLog readWriteLog(int fd);

// Writes entries [from, to) of the log onto `target`: each write's data at its sector, zeros
// over a discarded range. Throws on a short read or write.
void applyEntries(int logFd, int targetFd, const WriteLog& log, size_t from, size_t to);

// A moment the disk can be found in after a power cut: just after a flush, a FUA write or a
// mark, with every entry up to it written.
struct ReplayPoint {
    size_t entry = 0;        // index of the entry, the last one written
    std::string kind;        // "flush", "fua" or "mark <name>"
    bool changed = true;     // something was written since the point before
    bool afterDone = false;  // at or after the mark named as done
};

// The points from the mark `start` on (the whole log when it is empty); `done` names the mark
// after which the work reported finished.
std::vector<ReplayPoint> replayPoints(const WriteLog& log, const std::string& start,
                                      const std::string& done);

// At most `limit` of the points that change something, spread over the log: the first, the
// last, the first after `done`, and evenly between. All of them when `limit` is 0.
std::vector<ReplayPoint> boundedPoints(const std::vector<ReplayPoint>& points, size_t limit);

}  // namespace replay
