// Signals as the close from outside and the end of the session. The handler only writes the
// signal's number into a pipe; a thread of the stand-in reads it and speaks to the windows.
#include "platform/standin/ui/outside_events.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/standin/ui/desktop.h"

namespace standin::ui {
namespace {

int signalPipe[2] = {-1, -1};

void noteSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds more signals than the program can be told of.
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void closeFromOutside(std::thread::id programThread) {
    std::vector<HWND> windows = topLevelWindows();
    if (windows.empty()) postQuitTo(programThread, 0);
    for (HWND window : windows) PostMessageA(window, WM_CLOSE, 0, 0);
}

void endSession(std::thread::id programThread) {
    abandonUserInput();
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
        unsigned char number = 0;
        ssize_t got = read(signalPipe[0], &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        if (number == SIGINT) {
            closeFromOutside(programThread);
        } else {
            endSession(programThread);
        }
    }
}

}  // namespace

void startOutsideEvents() {
    if (signalPipe[0] >= 0) return;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "signals cannot reach the program: %s\n", strerror(errno));
        return;
    }
    // The reading end waits; only the handler's end must never block.
    fcntl(signalPipe[0], F_SETFL, fcntl(signalPipe[0], F_GETFL) & ~O_NONBLOCK);
    std::thread(watchSignals, std::this_thread::get_id()).detach();
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A program started to outlive its terminal (nohup) keeps running when it closes.
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace standin::ui
