// The terminal's keys: one table a window that takes keys (the top dialog, a message box, the
// folder chooser, the viewer) of each key, what it does there and its help on the keys line, so
// that the keys line names exactly the keys that act. Keys reach the innermost box when one is
// open, else the viewer, else the folder chooser, else the top dialog.
#include <curses.h>

#include <algorithm>
#include <span>

#include "platform/standin/ui/terminal_parts.h"

namespace standin::ui {
namespace {

constexpr wint_t kRedrawKey = 12;  // Ctrl-L
// What terminals send for Backspace when their description does not name it.
constexpr wint_t kDelete = 127;
constexpr wint_t kBackspace = 8;

struct KeyRow {
    wint_t key;
    bool function;  // a curses key code rather than a character
    KeyAction action;
    // On the keys line (code page 932); none where the help of an earlier row names the key.
    const char* help;
};

// The dialog manager's keys.
constexpr KeyRow kDialogKeys[] = {
    {L'\t', false, KeyAction::Next, "Tab/arrows: move"},
    {KEY_RIGHT, true, KeyAction::Next, nullptr},
    {KEY_DOWN, true, KeyAction::Next, nullptr},
    {KEY_BTAB, true, KeyAction::Previous, nullptr},
    {KEY_LEFT, true, KeyAction::Previous, nullptr},
    {KEY_UP, true, KeyAction::Previous, nullptr},
    {L'\n', false, KeyAction::Press, "Enter: press"},
    {L'\r', false, KeyAction::Press, nullptr},
    {KEY_ENTER, true, KeyAction::Press, nullptr},
    {L' ', false, KeyAction::PressOrTick, "Space: press, tick"},
    {kEscape, false, KeyAction::Cancel, "Esc: cancel"},
    {kRedrawKey, false, KeyAction::Redraw, "Ctrl-L: redraw"},
    {KEY_MOUSE, true, KeyAction::Click, "mouse: click"},
};

// Escape does nothing: a question has no Cancel, and a box left open is never taken as Yes.
constexpr KeyRow kYesNoBoxKeys[] = {
    {L'y', false, KeyAction::Yes, "y: はい"},
    {L'Y', false, KeyAction::Yes, nullptr},
    {L'n', false, KeyAction::No, "n: いいえ"},
    {L'N', false, KeyAction::No, nullptr},
    {L'\t', false, KeyAction::Next, "Tab: move"},
    {KEY_RIGHT, true, KeyAction::Next, nullptr},
    {KEY_DOWN, true, KeyAction::Next, nullptr},
    {KEY_BTAB, true, KeyAction::Previous, nullptr},
    {KEY_LEFT, true, KeyAction::Previous, nullptr},
    {KEY_UP, true, KeyAction::Previous, nullptr},
    {L'\n', false, KeyAction::Press, "Enter: choose"},
    {L'\r', false, KeyAction::Press, nullptr},
    {KEY_ENTER, true, KeyAction::Press, nullptr},
    {L' ', false, KeyAction::Press, nullptr},
    {kRedrawKey, false, KeyAction::Redraw, nullptr},
    {KEY_MOUSE, true, KeyAction::Click, nullptr},
};

// Escape answers OK, as a box without a No answers it.
constexpr KeyRow kOkBoxKeys[] = {
    {L'\n', false, KeyAction::Press, "Enter, Esc: OK"},
    {L'\r', false, KeyAction::Press, nullptr},
    {KEY_ENTER, true, KeyAction::Press, nullptr},
    {L' ', false, KeyAction::Press, nullptr},
    {kEscape, false, KeyAction::Ok, nullptr},
    {L'o', false, KeyAction::Ok, nullptr},
    {L'O', false, KeyAction::Ok, nullptr},
    {kRedrawKey, false, KeyAction::Redraw, nullptr},
    {KEY_MOUSE, true, KeyAction::Click, nullptr},
};

// The help is short enough for a line of 80 columns. The chooser takes no clicks.
constexpr KeyRow kChooserKeys[] = {
    {KEY_UP, true, KeyAction::Previous, "Up/Down/Tab: move"},
    {KEY_BTAB, true, KeyAction::Previous, nullptr},
    {KEY_DOWN, true, KeyAction::Next, nullptr},
    {L'\t', false, KeyAction::Next, nullptr},
    {L'\n', false, KeyAction::Open, "Enter: open"},
    {L'\r', false, KeyAction::Open, nullptr},
    {KEY_ENTER, true, KeyAction::Open, nullptr},
    {KEY_RIGHT, true, KeyAction::Open, nullptr},
    {KEY_BACKSPACE, true, KeyAction::Up, "Bksp: up"},
    {kDelete, false, KeyAction::Up, nullptr},
    {kBackspace, false, KeyAction::Up, nullptr},
    {KEY_LEFT, true, KeyAction::Up, nullptr},
    {L' ', false, KeyAction::Choose, "Space: choose"},
    {L's', false, KeyAction::ChooseListed, "s: here"},
    {L'S', false, KeyAction::ChooseListed, nullptr},
    {kEscape, false, KeyAction::Cancel, "Esc: cancel"},
    {kRedrawKey, false, KeyAction::Redraw, nullptr},
};

// Space pages down, as in a pager. The viewer takes no clicks.
constexpr KeyRow kViewerKeys[] = {
    {KEY_UP, true, KeyAction::LineUp, "Up/Down, PgUp, PgDn: scroll"},
    {KEY_DOWN, true, KeyAction::LineDown, nullptr},
    {KEY_PPAGE, true, KeyAction::PageUp, nullptr},
    {KEY_NPAGE, true, KeyAction::PageDown, nullptr},
    {L' ', false, KeyAction::PageDown, nullptr},
    {KEY_HOME, true, KeyAction::First, nullptr},
    {KEY_END, true, KeyAction::Last, nullptr},
    {kEscape, false, KeyAction::Close, "Esc, q, Enter: close"},
    {L'q', false, KeyAction::Close, nullptr},
    {L'\n', false, KeyAction::Close, nullptr},
    {L'\r', false, KeyAction::Close, nullptr},
    {kRedrawKey, false, KeyAction::Redraw, nullptr},
};

// With nothing open keys are dropped rather than kept for whatever opens next.
constexpr KeyRow kNothingOpenKeys[] = {
    {kRedrawKey, false, KeyAction::Redraw, nullptr},
};

enum class KeyWindow { Nothing, Dialog, YesNoBox, OkBox, Chooser, Viewer };

// The window that takes keys, of what the sink left (Shared) or of what is drawn (Scene).
template <typename Open>
KeyWindow keyWindowOf(const Open& open) {
    if (!open.boxes.empty()) {
        return open.boxes.back().yesNo ? KeyWindow::YesNoBox : KeyWindow::OkBox;
    }
    if (open.viewer) return KeyWindow::Viewer;
    if (open.chooser) return KeyWindow::Chooser;
    return open.dialogs.empty() ? KeyWindow::Nothing : KeyWindow::Dialog;
}

std::span<const KeyRow> keysOf(KeyWindow window) {
    switch (window) {
        case KeyWindow::Dialog: return kDialogKeys;
        case KeyWindow::YesNoBox: return kYesNoBoxKeys;
        case KeyWindow::OkBox: return kOkBoxKeys;
        case KeyWindow::Chooser: return kChooserKeys;
        case KeyWindow::Viewer: return kViewerKeys;
        case KeyWindow::Nothing: break;
    }
    return kNothingOpenKeys;
}

std::optional<KeyAction> actionOf(KeyWindow window, const KeyPress& press) {
    for (const KeyRow& row : keysOf(window)) {
        if (row.key == press.key && row.function == press.function) return row.action;
    }
    return std::nullopt;
}

// While the dialogs are not shown, only the keys that leave (Escape where the dialog takes it)
// or redraw act on them: nothing is pressed or ticked unseen.
bool actsUnseen(KeyAction action) {
    return action == KeyAction::Cancel || action == KeyAction::Redraw;
}

// Escape gives the dialog IDCANCEL; the dialogs shown here act on it exactly when they offer
// their IDCANCEL button enabled (the setup dialog refuses it while it installs, the component
// dialog has none and ignores it).
bool takesEscape(const DialogView& dialog) {
    return std::any_of(
        dialog.controls.begin(), dialog.controls.end(),
        [](const ControlView& control) { return control.id == IDCANCEL && control.enabled; });
}

// Whether the keys line names an action of the top dialog: only what acts there now.
bool offeredInDialog(KeyAction action, const DialogView& dialog, bool shown) {
    if (!shown && !actsUnseen(action)) return false;
    // Without a mouse report in the terminal's description no click ever arrives.
    if (action == KeyAction::Click) return has_mouse();
    return action != KeyAction::Cancel || takesEscape(dialog);
}

UserCommand::Kind dialogCommandOf(KeyAction action) {
    switch (action) {
        case KeyAction::Next: return UserCommand::KeyTab;
        case KeyAction::Previous: return UserCommand::KeyBackTab;
        case KeyAction::Press: return UserCommand::KeyEnter;
        case KeyAction::PressOrTick: return UserCommand::KeySpace;
        default: return UserCommand::KeyEscape;  // Cancel, the table's only other command
    }
}

std::optional<UserCommand> dialogAct(KeyAction action, const KeyPress& press) {
    if (!dialogsShown() && !actsUnseen(action)) return std::nullopt;
    if (action == KeyAction::Click) return clickAt(press.y, press.x);
    return UserCommand{dialogCommandOf(action), 0, ""};
}

// The caller holds the shared lock.
std::optional<UserCommand> boxAct(OpenBox& box, KeyAction action, const KeyPress& press) {
    if (box.answered) return std::nullopt;
    std::optional<UserCommand> answer;
    switch (action) {
        case KeyAction::Next:
        case KeyAction::Previous: box.onNo = !box.onNo; break;
        case KeyAction::Yes: answer = UserCommand{UserCommand::Answer, 0, "yes"}; break;
        case KeyAction::No: answer = UserCommand{UserCommand::Answer, 0, "no"}; break;
        case KeyAction::Ok: answer = UserCommand{UserCommand::Answer, 0, "ok"}; break;
        case KeyAction::Press:
            answer =
                UserCommand{UserCommand::Answer, 0, box.yesNo ? (box.onNo ? "no" : "yes") : "ok"};
            break;
        case KeyAction::Click: answer = clickAt(press.y, press.x); break;
        default: break;
    }
    if (answer) box.answered = true;
    return answer;
}

// The caller holds the shared lock.
void viewerAct(std::optional<Viewer>& viewer, KeyAction action) {
    long shown = viewerRows();
    long last = std::max(0L, static_cast<long>(viewerLines(*viewer).size()) - shown);
    long top = std::min(static_cast<long>(viewer->top), last);
    switch (action) {
        case KeyAction::Close: viewer.reset(); return;
        case KeyAction::LineUp: top -= 1; break;
        case KeyAction::LineDown: top += 1; break;
        case KeyAction::PageUp: top -= shown; break;
        case KeyAction::PageDown: top += shown; break;
        case KeyAction::First: top = 0; break;
        case KeyAction::Last: top = last; break;
        default: break;
    }
    viewer->top = static_cast<size_t>(std::clamp(top, 0L, last));
}

}  // namespace

void pressKey(const KeyPress& press) {
    std::optional<UserCommand> toSend;
    {
        Shared& state = shared();
        std::lock_guard<std::mutex> hold(state.lock);
        KeyWindow window = keyWindowOf(state);
        std::optional<KeyAction> action = actionOf(window, press);
        if (action == KeyAction::Redraw) {
            // The same screen again: the note stays.
            clearok(curscr, TRUE);
            return;
        }
        state.note.clear();
        state.dirty = true;
        if (!action) return;
        switch (window) {
            case KeyWindow::Dialog: toSend = dialogAct(*action, press); break;
            case KeyWindow::YesNoBox:
            case KeyWindow::OkBox: toSend = boxAct(state.boxes.back(), *action, press); break;
            case KeyWindow::Chooser:
                if (!state.chooser->answered) toSend = chooserAct(*state.chooser, *action);
                break;
            case KeyWindow::Viewer: viewerAct(state.viewer, *action); break;
            case KeyWindow::Nothing: break;
        }
    }
    // Outside our lock: the desktop's lock is taken before ours by the sink.
    if (toSend) pushUserCommand(*toSend);
}

std::wstring keysLine(const Scene& scene, bool shown) {
    KeyWindow window = keyWindowOf(scene);
    std::wstring line;
    for (const KeyRow& row : keysOf(window)) {
        if (!row.help) continue;
        if (window == KeyWindow::Dialog &&
            !offeredInDialog(row.action, scene.dialogs.back(), shown))
            continue;
        if (!line.empty()) line += L"  ";
        line += wide(row.help);
    }
    return line;
}

}  // namespace standin::ui
