// The content calls and the faults tests arm on them.
#include "platform/standin/host_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/standin/power_cut.h"
#include "platform/standin/test_machine.h"

namespace standin {
namespace {

// Per-call fault state: while armed, remaining counts the bytes still allowed, and error is the
// errno reported once they run out.
struct Fault {
    bool armed = false;
    uint64_t remaining = 0;  // bytes still allowed through
    int error = 0;
};

// One fault per content call, by HostCall.
std::mutex faultLock;
// Indexed by HostCall's value, one entry for each of Read, Write, StartWriteback and
// WaitWriteback.
Fault faults[4];

Fault& faultOf(HostCall call) { return faults[static_cast<int>(call)]; }

HostWriteWatcher writeWatcher;
// Bytes moved by hostWrite since the watcher was last set by watchHostWrites; guarded by faultLock
// like the faults.
uint64_t writtenSinceWatched = 0;

// How much of `size` the call may move now; 0 with errno set when it must fail. The allowance is
// taken at once so that concurrent calls cannot together pass the limit.
size_t allowance(HostCall call, size_t size, bool* limited) {
    std::lock_guard<std::mutex> hold(faultLock);
    Fault& fault = faultOf(call);
    *limited = fault.armed;
    if (!fault.armed) return size;
    // Only a nonzero request fails once the limit is spent; a zero-byte call still reaches the
    // host with nothing granted.
    if (fault.remaining == 0 && size > 0) {
        errno = fault.error;
        return 0;
    }
    // With remaining 10 and a 4096-byte request, 10 is granted and remaining drops to 0, so the
    // next nonzero call fails.
    size_t granted = static_cast<size_t>(std::min<uint64_t>(size, fault.remaining));
    fault.remaining -= granted;
    return granted;
}

// Gives back what the host did not move of an allowance.
void giveBack(HostCall call, size_t unused) {
    std::lock_guard<std::mutex> hold(faultLock);
    Fault& fault = faultOf(call);
    // Adds the unmoved part back so that a short or failed host call does not use up the limit.
    if (fault.armed) fault.remaining += unused;
}

template <typename Buffer, typename Real>
ssize_t through(HostCall call, int fd, Buffer buffer, size_t size, Real real) {
    bool limited = false;
    size_t granted = allowance(call, size, &limited);
    // Fails without calling the host, with errno already set by allowance.
    if (limited && granted == 0 && size > 0) return -1;
    ssize_t moved = real(fd, buffer, granted);
    // When the host returns -1 or 0, the whole grant goes back; granted 10 and moved 6 gives back
    // 4.
    if (limited) giveBack(call, moved > 0 ? granted - static_cast<size_t>(moved) : granted);
    return moved;
}

// Asks for writeback of the whole range, or fails with the armed fault's error.
int writeback(HostCall call, int fd, off64_t offset, off64_t bytes, unsigned int flags) {
    {
        std::lock_guard<std::mutex> hold(faultLock);
        Fault& fault = faultOf(call);
        if (fault.armed) {
            // All or nothing: with 100 bytes left and a 4096-byte range, remaining becomes 0 and
            // this call and later nonzero ranges fail.
            if (fault.remaining < static_cast<uint64_t>(bytes)) {
                fault.remaining = 0;
                errno = fault.error;
                return -1;
            }
            fault.remaining -= static_cast<uint64_t>(bytes);
        }
    }
    // Called outside the lock so that a slow writeback does not hold up other calls.
    return sync_file_range(fd, offset, bytes, flags);
}

}  // namespace

ssize_t hostRead(int fd, void* buffer, size_t size) {
    return through(HostCall::Read, fd, buffer, size, ::read);
}

ssize_t hostWrite(int fd, const void* buffer, size_t size) {
    ssize_t moved = 0;
    {
        // The journal stays held across journalContent and the write, and is released before the
        // watcher runs.
        auto hold = holdJournal();
        journalContent(hold, fd);
        moved = through(HostCall::Write, fd, buffer, size, ::write);
    }
    HostWriteWatcher watcher;
    uint64_t total = 0;
    {
        // The watcher and the total are copied under the lock and the watcher is called outside
        // it, so it can call functions that take faultLock without deadlocking.
        std::lock_guard<std::mutex> hold(faultLock);
        if (moved > 0) writtenSinceWatched += static_cast<uint64_t>(moved);
        watcher = writeWatcher;
        total = writtenSinceWatched;
    }
    if (watcher && moved > 0) watcher(total);
    return moved;
}

int hostStartWriteback(int fd, off64_t offset, off64_t bytes) {
    return writeback(HostCall::StartWriteback, fd, offset, bytes, SYNC_FILE_RANGE_WRITE);
}

int hostWaitWriteback(int fd, off64_t offset, off64_t bytes) {
    constexpr unsigned int kWriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    return writeback(HostCall::WaitWriteback, fd, offset, bytes, kWriteAndWait);
}

void watchHostWrites(HostWriteWatcher watcher) {
    std::lock_guard<std::mutex> hold(faultLock);
    writeWatcher = std::move(watcher);
    writtenSinceWatched = 0;
}

void armHostFault(HostCall call, uint64_t afterBytes, int errnoValue) {
    std::lock_guard<std::mutex> hold(faultLock);
    // Re-arming replaces the remaining count; afterBytes 0 fails the next nonzero call at once.
    faultOf(call) = {true, afterBytes, errnoValue};
}

void failHostWrites(uint64_t afterBytes, int errnoValue) {
    armHostFault(HostCall::Write, afterBytes, errnoValue);
}

void failHostReads(uint64_t afterBytes, int errnoValue) {
    armHostFault(HostCall::Read, afterBytes, errnoValue);
}

void failHostWritebackStarts(uint64_t afterBytes, int errnoValue) {
    armHostFault(HostCall::StartWriteback, afterBytes, errnoValue);
}

void failHostWritebackWaits(uint64_t afterBytes, int errnoValue) {
    armHostFault(HostCall::WaitWriteback, afterBytes, errnoValue);
}

void clearHostFaults() {
    std::lock_guard<std::mutex> hold(faultLock);
    // The written-byte count is not reset here, only by the next watchHostWrites.
    for (Fault& fault : faults) fault = {};
    writeWatcher = nullptr;
}

}  // namespace standin
