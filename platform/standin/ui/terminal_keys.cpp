// The terminal's keys: the dialog manager's keys for the top dialog, the answers of a message
// box, and the folder chooser's keys. Keys reach the innermost box when one is open, else the
// folder chooser, else the top dialog.
#include <curses.h>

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
std::string answerOf(OpenBox& box, wint_t key, bool function, std::optional<UserCommand::Kind> command) {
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
        case UserCommand::KeySpace:
            return box.yesNo ? (box.onNo ? "no" : "yes") : "ok";
        case UserCommand::KeyEscape:
            return box.yesNo ? "" : "ok";
        default:
            return {};
    }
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
        } else if (state.chooser) {
            if (!state.chooser->answered) toSend = chooserKey(*state.chooser, key, function);
        } else if (!state.dialogs.empty() && command) {
            toSend = UserCommand{*command, 0, ""};
        }
    }
    // Outside our lock: the desktop's lock is taken before ours by the sink.
    if (toSend) pushUserCommand(*toSend);
}

}  // namespace standin::ui
