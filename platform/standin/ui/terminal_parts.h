// What the terminal front end's files share: the open windows as the event sink leaves them for
// the terminal thread, the scene that thread draws, and the drawing, keys and folder chooser it
// uses. Only the terminal front end includes this header.
#pragma once

#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/standin/ui/desktop.h"

namespace standin::ui {

constexpr wint_t kEscape = 27;

struct OpenBox {
    std::string caption;  // code page 932
    std::string text;
    bool yesNo = false;
    bool onNo = false;      // the focus is on No rather than Yes
    bool answered = false;  // its answer is on the way: keys wait for the next box
};

// The folder chooser that shows a folder-browse dialog: one folder's subfolders at a time, or
// the machine's drives. Paths are Windows paths in code page 932.
struct Chooser {
    HWND browse = nullptr;
    std::string title;
    std::string start;                 // the folder the dialog has selected, shown highlighted
    bool listed = false;               // `folder` and `entries` follow `start`
    std::string folder;                // empty: the drives
    std::vector<std::string> entries;  // ".." first inside a folder, then the folders; drive roots
    size_t highlighted = 0;
    bool answered = false;  // its answer is on the way: keys wait until it is shown again
};

// A file or address the shell was asked to open.
struct OpenRequest {
    std::string given;   // code page 932
    std::string target;  // host path or address, UTF-8
    bool address = false;
};

// A text file the front end shows itself, when nothing on the host opens it.
struct Viewer {
    std::wstring title;
    std::vector<std::wstring> lines;  // as the file has them, unwrapped
    size_t top = 0;                   // the first line shown, counted in wrapped lines
};

// What the sink leaves for the terminal thread, under a lock of its own.
struct Shared {
    std::mutex lock;
    std::vector<HWND> dialogs;  // open, in the order shown: the last is on top
    std::vector<OpenBox> boxes;
    std::optional<Chooser> chooser;
    std::optional<Viewer> viewer;
    std::vector<OpenRequest> opens;  // for the terminal thread to carry out
    std::wstring note;               // shown on the bottom line until the next key
    bool dirty = true;
};

Shared& shared();

// What is drawn, copied out of the desktop's records so that drawing holds no lock.
struct ControlView {
    int id = 0;
    ControlKind kind = ControlKind::Other;
    DWORD style = 0;
    RECT units{};
    std::string text;  // code page 932
    bool enabled = true;
    bool focused = false;
    bool checked = false;
    StaticLook appearance;
    int rangeMin = 0;
    int rangeMax = 100;
    int position = 0;
};

struct DialogView {
    std::string caption;
    RECT units{};
    std::vector<ControlView> controls;
};

struct Scene {
    std::vector<DialogView> dialogs;
    std::vector<OpenBox> boxes;
    std::optional<Chooser> chooser;
    std::optional<Viewer> viewer;
    std::wstring note;
};

// Texts

// A code page 932 text as the terminal shows it.
std::wstring wide(const std::string& cp932);
// Cells a character or text takes; one that cannot be shown is drawn as a question mark.
int cellsOf(wchar_t c);
int cellsOf(const std::wstring& text);
// A text's lines, tabs as spaces and line breaks of either kind.
std::vector<std::wstring> splitLines(const std::wstring& text);
// Breaks a line into pieces of at most `columns` cells, after a space when the piece holds one.
std::vector<std::wstring> wrapLine(std::wstring rest, int columns);

// Drawing, on the terminal thread

// Asks the terminal for its colours, once it is started.
void setUpColours();
// Draws the scene over what the screen showed.
void draw(const Scene& scene);
// Whether the last draw showed the dialogs, rather than the terminal's being too small for them.
bool dialogsShown();
// Forgets every window drawn, before the terminal is given back.
void closeLayers();
// What a click of the mouse at screen cell (y, x) does: press a button or tick a check box of
// the top dialog, or answer the open box; nothing elsewhere.
std::optional<UserCommand> clickAt(int y, int x);
// The viewer's lines as drawn on this screen, and how many of them fit at once.
std::vector<std::wstring> viewerLines(const Viewer& viewer);
int viewerRows();

// Keys, on the terminal thread

// What a key does. Each window that takes keys has its table of keys, actions and help; an
// action means what its window makes of it.
enum class KeyAction {
    // The focus, or the folder chooser's highlight, moves on or back.
    Next,
    Previous,
    // Presses the default or focused button, or gives a box's focused answer.
    Press,
    // Presses or ticks a dialog's focused control.
    PressOrTick,
    // Gives the dialog IDCANCEL; the folder chooser answers that none was chosen.
    Cancel,
    // A box's answers.
    Yes,
    No,
    Ok,
    // The folder chooser lists the highlighted folder, or the one that holds the listed one.
    Open,
    Up,
    // The folder chooser answers the highlighted folder, or the listed one.
    Choose,
    ChooseListed,
    // The viewer scrolls, or closes.
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    First,
    Last,
    Close,
    // The whole screen is drawn again, after something else wrote over it.
    Redraw,
    // The mouse clicked a cell.
    Click,
};

// A key as read: a character, or a curses key code when `function`; a click of the mouse
// (KEY_MOUSE) carries the cell it hit.
struct KeyPress {
    wint_t key = 0;
    bool function = false;
    int y = 0;
    int x = 0;
};

// Carries out a key for whatever is open: the innermost box, else the viewer, else the folder
// chooser, else the top dialog.
void pressKey(const KeyPress& press);
// The keys line: the help of the keys that act in the window on top, given whether the
// dialogs are shown.
std::wstring keysLine(const Scene& scene, bool shown);

// The folder chooser. The caller holds the shared lock.

// Lists the folder that holds the dialog's selection, once.
void listChooser(Chooser& chooser);
// Carries out a key's action in the chooser: moves, opens a folder, or answers the dialog.
std::optional<UserCommand> chooserAct(Chooser& chooser, KeyAction action);

}  // namespace standin::ui
