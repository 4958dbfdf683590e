// The terminal front end. One thread owns every ncurses call: it draws the open dialogs and
// message boxes from the desktop's records and turns the keys it reads into the user's commands.
// The event sink only notes what is open and marks the screen dirty, since it runs on the
// program's threads, sometimes under the desktop lock.
#include "platform/standin/ui/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "platform/standin/shell/host_opener.h"
#include "platform/standin/shell/shell_shared.h"
#include "platform/standin/ui/outside_events.h"
#include "platform/standin/ui/plain.h"
#include "platform/standin/ui/terminal_parts.h"

namespace standin::ui {
namespace {

constexpr int kPollMilliseconds = 50;
// Statics are painted without an event, so while polling the screen is also redrawn this often
// (in polls).
constexpr int kPollsPerRedraw = 5;
// Long enough for an arrow key's bytes to arrive together, short enough that Escape feels
// immediate.
constexpr int kEscapeMilliseconds = 25;

struct Terminal {
    std::mutex control;  // start and stop, from the program or from exit
    std::thread thread;
    std::atomic<bool> stopping{false};
};

Terminal& terminal() {
    static Terminal state;
    return state;
}

// Why the folder chooser stays open, on the note line.
std::wstring refusalNote(const Event& event) {
    switch (event.refusal) {
        case Event::Refusal::NoneSelected: return wide("フォルダが選ばれていません");
        case Event::Refusal::NotAFolder:
            return wide(event.path) + wide(" はこのマシンにあるフォルダではありません");
        case Event::Refusal::OutsideRoot:
            return wide(event.path) + wide(" は選べる範囲の外にあります");
        case Event::Refusal::NotChoosable:
            return wide(event.path) + wide(" はこのプログラムでは選べません");
    }
    return {};
}

void takeEvent(const Event& event) {
    Shared& state = shared();
    std::lock_guard<std::mutex> hold(state.lock);
    switch (event.kind) {
        case Event::DialogShown: state.dialogs.push_back(event.window); break;
        case Event::DialogClosed: std::erase(state.dialogs, event.window); break;
        case Event::BoxOpened:
            state.boxes.push_back(
                OpenBox{event.caption, event.text, (event.boxType & MB_TYPEMASK) == MB_YESNO});
            break;
        case Event::BoxClosed:
            if (!state.boxes.empty()) state.boxes.pop_back();
            break;
        case Event::Browse:
            // Shown again after a folder it refused: the same chooser takes keys again.
            if (state.chooser && state.chooser->browse == event.window) {
                state.chooser->answered = false;
            } else {
                state.chooser = Chooser{};
                state.chooser->browse = event.window;
                state.chooser->title = event.title;
                state.chooser->start = event.selection;
            }
            break;
        case Event::BrowseClosed: state.chooser.reset(); break;
        case Event::Refused: state.note = refusalNote(event); break;
        case Event::Open:
            state.opens.push_back(
                OpenRequest{event.path, event.target, event.target.find('/') != 0});
            break;
        default: break;
    }
    state.dirty = true;
}

Scene takeScene() {
    Scene scene;
    std::vector<HWND> open;
    {
        Shared& state = shared();
        std::lock_guard<std::mutex> hold(state.lock);
        open = state.dialogs;
        scene.boxes = state.boxes;
        if (state.chooser) listChooser(*state.chooser);
        scene.chooser = state.chooser;
        scene.viewer = state.viewer;
        scene.note = state.note;
        state.dirty = false;
    }
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    for (HWND handle : open) {
        Window* dialog = findWindow(handle);
        if (!dialog || !dialog->visible) continue;
        DialogView view{dialog->text, dialog->unitRect, {}};
        HWND focus = focusedControl(dialog);
        for (HWND controlHandle : dialog->controls) {
            Window* control = findWindow(controlHandle);
            if (!control || !control->visible) continue;
            view.controls.push_back(ControlView{
                control->id, control->kind, control->style, control->unitRect, control->text,
                control->enabled, controlHandle == focus, control->checked, control->appearance,
                control->rangeMin, control->rangeMax, control->position});
        }
        scene.dialogs.push_back(std::move(view));
    }
    return scene;
}

bool isDirty() {
    Shared& state = shared();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.dirty;
}

// Opening files

// Larger files are left to an opener.
constexpr size_t kLargestShownFile = 4 << 20;

// The name of a Windows path's file, short enough for a note on one line.
std::wstring fileNameOf(const std::string& given) {
    std::vector<std::string> components = shell::componentsOf(given);
    return wide(components.empty() ? given : components.back());
}

bool isTextFile(const std::string& given) {
    return given.size() > 4 && strcasecmp(given.c_str() + given.size() - 4, ".txt") == 0;
}

// A code page 932 text file shown by the front end itself.
std::optional<Viewer> viewerOf(const OpenRequest& request) {
    std::string bytes;
    if (request.address || !isTextFile(request.given) ||
        !shell::readShownFile(request.target, kLargestShownFile, bytes)) {
        return std::nullopt;
    }
    std::vector<std::wstring> lines = splitLines(wide(bytes));
    // The line break that ends the last line starts none.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return Viewer{fileNameOf(request.given), std::move(lines), 0};
}

// Opens what the shell was asked to open: on the host, else in the viewer; the note says what
// became of it, empty when the viewer shows it.
std::wstring carryOut(const OpenRequest& request, std::optional<Viewer>& viewer) {
    std::wstring name = fileNameOf(request.given);
    switch (shell::openOnHost(request.given, request.target, request.address)) {
        case shell::HostOpen::Opened: return name + wide(" を開きました");
        case shell::HostOpen::WindowsProgram:
            return name + wide(" は Windows のプログラムなので、起動しませんでした");
        case shell::HostOpen::NoOpener:
            viewer = viewerOf(request);
            return viewer ? L"" : name + wide(" を開くプログラムがありません");
        case shell::HostOpen::OpenerFailed: break;
    }
    return name + wide(" を開けませんでした");
}

void carryOutOpens() {
    Shared& state = shared();
    std::vector<OpenRequest> opens;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        opens.swap(state.opens);
    }
    if (opens.empty()) return;
    std::wstring note;
    std::optional<Viewer> viewer;
    for (const OpenRequest& request : opens) note = carryOut(request, viewer);
    std::lock_guard<std::mutex> hold(state.lock);
    state.note = note;
    if (viewer) state.viewer = std::move(viewer);
    state.dirty = true;
}

// What the note line still says when the terminal is given back, so that it stays readable
// after the program ends (it tells, for one, that the game was not started).
std::wstring takeLastNote() {
    Shared& state = shared();
    std::lock_guard<std::mutex> hold(state.lock);
    return std::exchange(state.note, std::wstring());
}

// The longest escape sequence skipped whole; a longer run of bytes is not one.
constexpr int kLongestSequence = 32;

// Called after an Escape: true when it was no key of its own but the start of a sequence that
// this terminal's description does not name (PageDown under vt100, a key with Alt), whose rest
// is then read and dropped whole. Curses has waited the escape delay already, so the rest of a
// sequence that the terminal sent at once is there; a lone Escape is followed by nothing.
bool skipUnknownSequence() {
    timeout(kEscapeMilliseconds);
    wint_t next = 0;
    int got = get_wch(&next);
    // Alt with a key of its own sequence: the second Escape introduces it.
    if (got == OK && next == kEscape) got = get_wch(&next);
    if (got == OK && next == L'[') {
        // A control sequence: parameter and intermediate bytes up to its final byte.
        for (int read = 0; read < kLongestSequence; ++read) {
            if (get_wch(&next) != OK || (next >= 0x40 && next <= 0x7E)) break;
        }
    } else if (got == OK && next == L'O') {
        get_wch(&next);  // a single shift: one more byte names the key
    }
    timeout(kPollMilliseconds);
    return got != ERR;
}

// Whether the terminal was closed under the program: its input then reports the hang-up at
// once instead of waiting for a key.
bool terminalHungUp() {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void run(std::promise<bool>& ready) {
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        ready.set_value(false);
        return;
    }
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    mousemask(BUTTON1_CLICKED, nullptr);
    set_escdelay(kEscapeMilliseconds);
    timeout(kPollMilliseconds);
    curs_set(0);
    setUpColours();
    ready.set_value(true);
    draw(takeScene());
    bool hungUp = false;
    for (int polls = 0; !terminal().stopping; ++polls) {
        if (hungUp) {
            // Nothing is read from or drawn on a terminal that is gone; the thread only waits
            // to be stopped.
            poll(nullptr, 0, kPollMilliseconds);
            continue;
        }
        wint_t key = 0;
        int got = get_wch(&key);
        // A Ctrl-C typed before this key is taken first: the key then finds the user gone.
        if (got != ERR) takeArrivedSignals();
        if (got == ERR && terminalHungUp()) {
            // Nobody is there to read or answer: the program goes on as for a user who left.
            abandonUserInput();
            hungUp = true;
            continue;
        }
        bool function = got == KEY_CODE_YES;
        bool redraw = got != ERR || isDirty() || polls % kPollsPerRedraw == 0;
        if (got == ERR || (function && key == KEY_RESIZE)) {
            // Nothing pressed; a resize only needs the redraw.
        } else if (function && key == KEY_MOUSE) {
            MEVENT mouse;
            if (getmouse(&mouse) == OK && (mouse.bstate & BUTTON1_CLICKED))
                pressKey(KeyPress{key, function, mouse.y, mouse.x});
        } else if (function || key != kEscape || !skipUnknownSequence()) {
            pressKey(KeyPress{key, function});
        }
        carryOutOpens();
        if (redraw || isDirty()) draw(takeScene());
    }
    // A last request, such as the game's start just before the program ends, gets its note.
    carryOutOpens();
    closeLayers();
    endwin();
    delscreen(screen);
    std::wstring note = takeLastNote();
    if (!note.empty()) printf("%ls\n", note.c_str());
}

// Wide-character curses needs a UTF-8 character type; the rest of the locale stays "C" so that
// the program's number formatting does not change.
void chooseLocale() {
    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

Shared& shared() {
    static Shared state;
    return state;
}

void startTerminalFrontEnd() {
    Terminal& state = terminal();
    shared();  // made before the exit handler is registered, so it outlives the handler's run
    std::lock_guard<std::mutex> hold(state.control);
    if (state.thread.joinable()) return;
    static const bool stopsAtExit = std::atexit([] { stopTerminalFrontEnd(); }) == 0;
    (void)stopsAtExit;
    chooseLocale();
    setEventSink(takeEvent);
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    state.stopping = false;
    // The promise moves to the thread, which may still be inside set_value when get returns.
    state.thread = std::thread([ready = std::move(ready)]() mutable { run(ready); });
    if (started.get()) return;
    state.thread.join();
    setEventSink(nullptr);
    fprintf(stderr, "the terminal cannot be used (TERM=%s): reading commands as lines instead\n",
            getenv("TERM") ? getenv("TERM") : "");
    startPlainFrontEnd(stdin, stdout);
}

void stopTerminalFrontEnd() {
    Terminal& state = terminal();
    std::lock_guard<std::mutex> hold(state.control);
    if (!state.thread.joinable()) return;
    setEventSink(nullptr);
    state.stopping = true;
    state.thread.join();
    Shared& open = shared();
    std::lock_guard<std::mutex> holdOpen(open.lock);
    open.dialogs.clear();
    open.boxes.clear();
    open.chooser.reset();
    open.opens.clear();
    open.note.clear();
    open.viewer.reset();
    open.dirty = true;
}

}  // namespace standin::ui
