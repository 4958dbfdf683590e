// Signals as the end of the session. They are blocked in every thread and read from a signal
// descriptor, under one lock, by whichever comes first: the stand-in's watcher, or a front end
// that has just read the user's input. Either way the user is gone from that moment on, and the
// watcher then speaks to the windows.
#include "platform/standin/ui/outside_events.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/standin/ui/desktop.h"

namespace standin::ui {
namespace {

int signalDescriptor = -1;
// A front end that took signals tells the watcher through this pipe, since the descriptor that
// would have woken it holds them no longer.
int wakeWatcher[2] = {-1, -1};

std::mutex& takingLock() {
    // Never destroyed: the watcher may still take the lock while the process exits.
    static auto* lock = new std::mutex;
    return *lock;
}
// Signals taken and not yet acted on by the watcher; guarded by takingLock().
unsigned signalsToEndSession = 0;

// Takes what the descriptor holds; true when it held a signal.
bool takeSignals() {
    std::lock_guard<std::mutex> hold(takingLock());
    bool took = false;
    signalfd_siginfo info;
    while (read(signalDescriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        // Done under the lock, so that input read after the signal finds the user gone whoever
        // took it.
        abandonUserInput();
        ++signalsToEndSession;
        took = true;
    }
    return took;
}

bool nextSignalToEndSession() {
    std::lock_guard<std::mutex> hold(takingLock());
    if (signalsToEndSession == 0) return false;
    --signalsToEndSession;
    return true;
}

void endSession(std::thread::id programThread) {
    std::vector<HWND> windows = topLevelWindows();
    bool ending = true;
    for (HWND window : windows) ending = SendMessageA(window, WM_QUERYENDSESSION, 0, 0) && ending;
    for (HWND window : windows) SendMessageA(window, WM_ENDSESSION, ending, 0);
    if (!ending) return;
    std::thread::id last = programThread;
    {
        std::lock_guard<std::recursive_mutex> hold(desktopLock());
        if (!windows.empty()) {
            if (Window* window = findWindow(windows.back())) last = window->thread;
        }
    }
    endProcessOn(last);
}

void watchSignals(std::thread::id programThread) {
    for (;;) {
        pollfd watched[2] = {{signalDescriptor, POLLIN, 0}, {wakeWatcher[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents) {
            char bytes[64];
            ssize_t ignored = read(wakeWatcher[0], bytes, sizeof bytes);
            (void)ignored;
        }
        takeSignals();
        while (nextSignalToEndSession()) endSession(programThread);
    }
}

}  // namespace

void takeArrivedSignals() {
    if (signalDescriptor < 0 || !takeSignals()) return;
    char byte = 1;
    // A full pipe already wakes the watcher.
    ssize_t ignored = write(wakeWatcher[1], &byte, 1);
    (void)ignored;
}

void startOutsideEvents() {
    if (signalDescriptor >= 0) return;
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // A program started to outlive its terminal (nohup) keeps running when it closes.
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        sigaddset(&ending, SIGHUP);
    }
    signal(SIGPIPE, SIG_IGN);
    // Threads started from now on inherit the mask, so no thread takes a signal by a handler.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    signalDescriptor = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalDescriptor < 0 || pipe2(wakeWatcher, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "signals cannot reach the program: %s\n", strerror(errno));
        if (signalDescriptor >= 0) close(signalDescriptor);
        signalDescriptor = -1;
        // Ended as they were before, rather than never.
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        return;
    }
    std::thread(watchSignals, std::this_thread::get_id()).detach();
}

}  // namespace standin::ui
