// Threads and time on the stand-in: real threads behind Windows' thread calls, and a clock that
// in-process tests can replace.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <set>

#include "platform/kernel.h"
#include "platform/standin/machine.h"
#include "platform/standin/test_machine.h"
#include "platform/timer.h"

namespace {

// A thread's record: the handle CreateThread gives points to it.
struct ThreadRecord {
    // The pthread to detach when the handle is closed; the same id is also handed to the thread in
    // its ThreadStart.
    pthread_t thread{};
    DWORD id = 0;
};

// What the new thread starts with; its own, since the handle may be closed before it runs.
struct ThreadStart {
    DWORD id = 0;
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
};

// One counter feeds both CreateThread and GetCurrentThreadId, each taking the next value in steps
// of 4: 0x100, 0x104, 0x108 and so on.
std::atomic<DWORD> nextThreadId{0x100};
std::atomic<int> runningThreads{0};

// Counts a started thread until it ends, whether it returns or calls ExitThread.
struct RunningMark {
    RunningMark() { ++runningThreads; }
    ~RunningMark() { --runningThreads; }
};
// Zero until the thread learns its ID, either from runThread or from its first GetCurrentThreadId.
thread_local DWORD currentThreadId = 0;

std::mutex threadsLock;
// Handles that CreateThread gave and nobody has closed; closeThreadHandle uses this set to refuse
// unknown or already closed handles.
std::set<ThreadRecord*> liveHandles;

std::mutex clockLock;
standin::Clock replacedClock;
// Read on every call without the lock: the real clock needs none.
std::atomic<bool> clockReplaced{false};

void* runThread(void* argument) {
    // Made on the thread's first line and destroyed along with its thread-local objects, so
    // threadsRunning counts the thread for its whole run.
    thread_local RunningMark running;
    // The thread owns the start block: it copies the block and frees it at once, so the block is
    // freed exactly once.
    ThreadStart start = *static_cast<ThreadStart*>(argument);
    delete static_cast<ThreadStart*>(argument);
    currentThreadId = start.id;
    // The routine's DWORD result becomes the pthread's exit value.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(start.routine(start.parameter)));
}

}  // namespace

namespace standin {

bool closeThreadHandle(HANDLE handle) {
    auto* record = static_cast<ThreadRecord*>(handle);
    {
        std::lock_guard<std::mutex> hold(threadsLock);
        // An unknown or already closed handle gives false before anything is freed.
        if (!liveHandles.erase(record)) return false;
    }
    // Detaching lets the thread's resources go when it ends without a join; the running thread
    // never touches the record, so it can be deleted now.
    pthread_detach(record->thread);
    delete record;
    return true;
}

int threadsRunning() { return runningThreads; }

void setClock(Clock clock) {
    std::lock_guard<std::mutex> hold(clockLock);
    // An empty clock clears the flag, so timeGetTime returns to the real clock.
    clockReplaced = static_cast<bool>(clock);
    replacedClock = std::move(clock);
}

}  // namespace standin

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize,
                           LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD flags,
                           LPDWORD threadId) {
    uint32_t code = 0;
    // An injected failure fails the call with the code it reports, before any record or thread
    // exists.
    if (standin::injectedFailure("CreateThread", ERROR_NOT_ENOUGH_MEMORY, &code)) {
        SetLastError(code);
        return nullptr;
    }
    // Only zero flags are accepted, so a thread that would start suspended is refused.
    if (!startAddress || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* record = new ThreadRecord;
    record->id = nextThreadId.fetch_add(4);
    auto* start = new ThreadStart{record->id, startAddress, parameter};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize)
        pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    // The record joins liveHandles under the same lock that closeThreadHandle takes.
    std::lock_guard<std::mutex> hold(threadsLock);
    int started = pthread_create(&record->thread, &attributes, runThread, start);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        // No thread started, so both blocks are still this call's to free.
        delete start;
        delete record;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    liveHandles.insert(record);
    if (threadId) *threadId = record->id;
    return record;
}

void WINAPI ExitThread(DWORD exitCode) {
    pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode)));
}

DWORD WINAPI GetCurrentThreadId() {
    // Threads not made by CreateThread, such as the main one, get an ID from the counter on their
    // first call.
    if (currentThreadId == 0) currentThreadId = nextThreadId.fetch_add(4);
    return currentThreadId;
}

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // For example, 1500 ms gives 1 s and 500000000 ns.
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into `wait`, so a sleep cut short by a signal resumes
    // for only the rest.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

DWORD WINAPI timeGetTime() {
    // The clock is checked again under the lock, since setClock may clear it after the flag was
    // read.
    if (clockReplaced) {
        std::lock_guard<std::mutex> hold(clockLock);
        if (replacedClock) return replacedClock();
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    // Truncation to 32 bits makes the count wrap to 0 after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(milliseconds);
}
