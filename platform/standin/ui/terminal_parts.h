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
// Forgets every window drawn, before the terminal is given back.
void closeLayers();
// What a click of the mouse at screen cell (y, x) does: press a button or tick a check box of
// the top dialog, or answer the open box; nothing elsewhere.
std::optional<UserCommand> clickAt(int y, int x);
// The viewer's lines as drawn on this screen, and how many of them fit at once.
std::vector<std::wstring> viewerLines(const Viewer& viewer);
int viewerRows();

// Keys, on the terminal thread

// Carries out a key (a curses key code when `function`) for whatever is open.
void pressKey(wint_t key, bool function);
// Carries out a click of the mouse on a screen cell.
void clickMouse(int y, int x);

// The folder chooser. The caller holds the shared lock.

// Lists the folder that holds the dialog's selection, once.
void listChooser(Chooser& chooser);
// What a key does in the chooser: moves, opens a folder, or answers the dialog.
std::optional<UserCommand> chooserKey(Chooser& chooser, wint_t key, bool function);

}  // namespace standin::ui
