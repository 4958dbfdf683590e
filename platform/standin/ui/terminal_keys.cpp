// The terminal's keys: the dialog manager's keys for the top dialog, the answers of a message
// box, and the folder chooser's keys. Keys reach the innermost box when one is open, else the
// folder chooser, else the top dialog.
#include <curses.h>

#include <algorithm>
#include <cwctype>

#include "platform/standin/ui/terminal_parts.h"

namespace standin::ui {
namespace {

struct KeyBinding {
    wint_t key;
    bool function;  // a curses key code rather than a character
    UserCommand::Kind command;
};

constexpr KeyBinding kKeys[] = {
    {L'\t', false, UserCommand::KeyTab},       {KEY_RIGHT, true, UserCommand::KeyTab},
    {KEY_DOWN, true, UserCommand::KeyTab},     {KEY_BTAB, true, UserCommand::KeyBackTab},
    {KEY_LEFT, true, UserCommand::KeyBackTab}, {KEY_UP, true, UserCommand::KeyBackTab},
    {L'\n', false, UserCommand::KeyEnter},     {L'\r', false, UserCommand::KeyEnter},
    {KEY_ENTER, true, UserCommand::KeyEnter},  {L' ', false, UserCommand::KeySpace},
    {kEscape, false, UserCommand::KeyEscape},
};

std::optional<UserCommand::Kind> commandOf(wint_t key, bool function) {
    for (const KeyBinding& binding : kKeys) {
        if (binding.key == key && binding.function == function) return binding.command;
    }
    return std::nullopt;
}

// The answer a key gives the open box, or empty; Tab and the arrows move its focus instead.
// The caller holds the shared lock.
std::string answerOf(OpenBox& box, wint_t key, bool function,
                     std::optional<UserCommand::Kind> command) {
    if (!function) {
        wint_t letter = std::towlower(key);
        if (box.yesNo && letter == L'y') return "yes";
        if (box.yesNo && letter == L'n') return "no";
        if (!box.yesNo && letter == L'o') return "ok";
    }
    if (!command) return {};
    switch (*command) {
        case UserCommand::KeyTab:
        case UserCommand::KeyBackTab:
            box.onNo = box.yesNo && !box.onNo;
            shared().dirty = true;
            return {};
        case UserCommand::KeyEnter:
        case UserCommand::KeySpace: return box.yesNo ? (box.onNo ? "no" : "yes") : "ok";
        case UserCommand::KeyEscape: return box.yesNo ? "" : "ok";
        default: return {};
    }
}

// The viewer scrolls with the arrows and the page keys, and closes with Escape, q or Enter.
// The caller holds the shared lock.
void viewerKey(std::optional<Viewer>& viewer, wint_t key, bool function) {
    long shown = viewerRows();
    long last = std::max(0L, static_cast<long>(viewerLines(*viewer).size()) - shown);
    long top = std::min(static_cast<long>(viewer->top), last);
    if (!function && (key == kEscape || key == L'q' || key == L'\n' || key == L'\r')) {
        viewer.reset();
        return;
    }
    if (function && key == KEY_UP) top -= 1;
    if ((function && key == KEY_DOWN) || (!function && key == L' ')) top += function ? 1 : shown;
    if (function && key == KEY_PPAGE) top -= shown;
    if (function && key == KEY_NPAGE) top += shown;
    if (function && key == KEY_HOME) top = 0;
    if (function && key == KEY_END) top = last;
    viewer->top = static_cast<size_t>(std::clamp(top, 0L, last));
}

}  // namespace

// With nothing open keys are dropped rather than kept for whatever opens next.
void pressKey(wint_t key, bool function) {
    std::optional<UserCommand::Kind> command = commandOf(key, function);
    std::optional<UserCommand> toSend;
    {
        Shared& state = shared();
        std::lock_guard<std::mutex> hold(state.lock);
        state.note.clear();
        state.dirty = true;
        if (!state.boxes.empty()) {
            OpenBox& box = state.boxes.back();
            if (box.answered) return;
            std::string answer = answerOf(box, key, function, command);
            if (!answer.empty()) {
                box.answered = true;
                toSend = UserCommand{UserCommand::Answer, 0, answer};
            }
        } else if (state.viewer) {
            viewerKey(state.viewer, key, function);
        } else if (state.chooser) {
            if (!state.chooser->answered) toSend = chooserKey(*state.chooser, key, function);
        } else if (!state.dialogs.empty() && command) {
            toSend = UserCommand{*command, 0, ""};
        }
    }
    // Outside our lock: the desktop's lock is taken before ours by the sink.
    if (toSend) pushUserCommand(*toSend);
}

// A click answers the box, or presses what it hits in the top dialog; the viewer and the folder
// chooser take keys only.
void clickMouse(int y, int x) {
    std::optional<UserCommand> toSend;
    {
        Shared& state = shared();
        std::lock_guard<std::mutex> hold(state.lock);
        state.note.clear();
        state.dirty = true;
        if (state.viewer || (state.boxes.empty() && state.chooser)) return;
        if (!state.boxes.empty() && state.boxes.back().answered) return;
        toSend = clickAt(y, x);
        if (toSend && !state.boxes.empty()) state.boxes.back().answered = true;
    }
    if (toSend) pushUserCommand(*toSend);
}

}  // namespace standin::ui
