// The terminal's drawing: the open dialogs, the folder chooser, the message boxes and the note
// line, each in a curses window of its own on the panel stack, with the texts measured in cells.
#include <curses.h>
#include <panel.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/standin/machine.h"
#include "platform/standin/ui/terminal_parts.h"

namespace standin::ui {
namespace {

// A character cell is four dialog units wide and eight high, as a dialog's base units are a
// quarter of its font's width and an eighth of its height.
constexpr int kUnitsPerColumn = 4;
constexpr int kUnitsPerRow = 8;
// Button and static styles beyond those the platform header names.
constexpr DWORD kRadioButton = 4;
constexpr DWORD kThreeState = 5;
constexpr DWORD kAutoThreeState = 6;
constexpr DWORD kGroupBox = 7;
constexpr DWORD kAutoRadioButton = 9;
constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kStaticCenter = 1;
constexpr DWORD kStaticRight = 2;
constexpr DWORD kStaticSimple = 0x0B;
constexpr DWORD kStaticNoWordWrap = 0x0C;
constexpr DWORD kStaticNoPrefix = 0x80;

// A rectangle of the screen in cells: a window's frame, or where a draw may write.
struct Area {
    int top = 0;
    int left = 0;
    int rows = 0;
    int columns = 0;
};

// One window on the screen (a dialog, the folder chooser, a box, the note line) in a curses
// window of its own on the panel stack. ncurses composes the stack, so a double-width character
// that another window covers by half is blanked whole, and what a closed window covered comes
// back as the window beneath has it.
struct Layer {
    WINDOW* window = nullptr;  // none when the area lies outside the screen
    PANEL* panel = nullptr;
    Area area;
};

// Where a click of the mouse does something, and what.
struct Spot {
    Area area;
    UserCommand command;
};

// Terminal thread only.
struct Drawing {
    bool colours = false;
    std::vector<Layer> layers;  // bottom first; draws go to the last
    std::vector<Spot> spots;    // of the top window, the only one that takes clicks
    bool dialogsShown = true;   // the terminal was large enough for them
};

// Never destroyed: the terminal thread may still draw while the exit handlers run, until the one
// that stops it, which was registered before this was first used.
Drawing& drawing() {
    static Drawing& state = *new Drawing;
    return state;
}

}  // namespace

// Texts

std::wstring wide(const std::string& cp932) {
    std::string utf8;
    if (!cp932ToUtf8(cp932, utf8)) utf8 = "?";
    std::wstring out;
    std::mbstate_t state{};
    const char* next = utf8.data();
    const char* end = next + utf8.size();
    while (next < end) {
        wchar_t c = 0;
        size_t used = std::mbrtowc(&c, next, static_cast<size_t>(end - next), &state);
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
            out += L'?';
            state = std::mbstate_t{};
            ++next;
            continue;
        }
        out += c;
        next += used == 0 ? 1 : used;
    }
    return out;
}

// Cells a character takes; one that cannot be shown is drawn as a question mark.
int cellsOf(wchar_t c) {
    int cells = wcwidth(c);
    return cells < 0 ? 1 : cells;
}

int cellsOf(const std::wstring& text) {
    int cells = 0;
    for (wchar_t c : text) cells += cellsOf(c);
    return cells;
}

std::vector<std::wstring> splitLines(const std::wstring& text) {
    std::vector<std::wstring> lines(1);
    for (wchar_t c : text) {
        if (c == L'\n') {
            lines.emplace_back();
        } else if (c == L'\t') {
            lines.back() += L' ';
        } else if (c != L'\r') {
            lines.back() += c;
        }
    }
    return lines;
}

std::vector<std::wstring> wrapLine(std::wstring rest, int columns) {
    std::vector<std::wstring> pieces;
    while (cellsOf(rest) > columns) {
        size_t fit = 0;
        for (int used = 0; fit < rest.size() && used + cellsOf(rest[fit]) <= columns; ++fit) {
            used += cellsOf(rest[fit]);
        }
        size_t cut = std::max<size_t>(fit, 1);
        if (fit > 0 && fit < rest.size() && rest[fit] != L' ') {
            size_t space = rest.find_last_of(L' ', fit - 1);
            if (space != std::wstring::npos && space > 0) cut = space + 1;
        }
        std::wstring piece = rest.substr(0, cut);
        while (!piece.empty() && piece.back() == L' ') piece.pop_back();
        pieces.push_back(piece);
        rest.erase(0, cut);
        rest.erase(0, std::min(rest.find_first_not_of(L' '), rest.size()));
    }
    pieces.push_back(rest);
    return pieces;
}

namespace {

// A control's text as shown: "&x" marks x as the mnemonic, "&&" is an ampersand.
std::wstring withoutPrefixes(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && ++i == text.size()) break;
        out += text[i];
    }
    return out;
}

// Drawing. Every write is clipped to an area that lies inside the screen, so that a terminal
// too small for a dialog shows the part that fits, and goes to the layer opened last.

Area intersect(const Area& a, const Area& b) {
    int top = std::max(a.top, b.top);
    int left = std::max(a.left, b.left);
    int bottom = std::min(a.top + a.rows, b.top + b.rows);
    int right = std::min(a.left + a.columns, b.left + b.columns);
    return Area{top, left, std::max(0, bottom - top), std::max(0, right - left)};
}

Area screenArea() { return Area{0, 0, LINES, COLS}; }

bool inside(const Area& area, int y, int x) {
    return y >= area.top && y < area.top + area.rows && x >= area.left &&
           x < area.left + area.columns;
}

struct Look {
    attr_t attributes = A_NORMAL;
    short pair = 0;
};

// Opens a layer on top of the others for the window drawn in `area`; it starts blank. A window
// takes the clicks from the one beneath; the bottom line takes none.
void openLayer(const Area& area, bool takesClicks = true) {
    if (takesClicks) drawing().spots.clear();
    Layer layer;
    layer.area = intersect(area, screenArea());
    if (layer.area.rows > 0 && layer.area.columns > 0) {
        layer.window = newwin(layer.area.rows, layer.area.columns, layer.area.top, layer.area.left);
    }
    if (layer.window) layer.panel = new_panel(layer.window);
    drawing().layers.push_back(layer);
}

}  // namespace

void closeLayers() {
    std::vector<Layer>& layers = drawing().layers;
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (layer->panel) del_panel(layer->panel);
        if (layer->window) delwin(layer->window);
    }
    layers.clear();
}

namespace {

// Puts one cell (or the two of a double-width character) into the top layer at screen
// position (y, x); the caller has checked that the cells lie inside the clip.
void putCell(int y, int x, int cells, const cchar_t& cell) {
    std::vector<Layer>& layers = drawing().layers;
    if (layers.empty() || !layers.back().window) return;
    const Layer& layer = layers.back();
    if (!inside(layer.area, y, x) || !inside(layer.area, y, x + cells - 1)) return;
    mvwadd_wch(layer.window, y - layer.area.top, x - layer.area.left, &cell);
}

// Writes a character at (y, x), a double-width one only where both its cells are inside the
// clip; returns the cells it takes.
int putChar(const Area& clip, int y, int x, wchar_t c, const Look& look) {
    int cells = cellsOf(c);
    if (wcwidth(c) < 0) c = L'?';
    if (cells == 0 || !inside(clip, y, x) || !inside(clip, y, x + cells - 1)) return cells;
    wchar_t text[2] = {c, L'\0'};
    cchar_t cell;
    setcchar(&cell, text, look.attributes, look.pair, nullptr);
    putCell(y, x, cells, cell);
    return cells;
}

int putText(const Area& clip, int y, int x, const std::wstring& text, const Look& look) {
    int start = x;
    for (wchar_t c : text) x += putChar(clip, y, x, c, look);
    return x - start;
}

// A line-drawing symbol, as ncurses has it for this terminal.
void putSymbol(const Area& clip, int y, int x, const cchar_t* symbol, const Look& look) {
    if (!inside(clip, y, x)) return;
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attributes = 0;
    short pair = 0;
    getcchar(symbol, text, &attributes, &pair, nullptr);
    cchar_t cell;
    setcchar(&cell, text, attributes | look.attributes, look.pair, nullptr);
    putCell(y, x, 1, cell);
}

// A frame around `area` (the frame's own cells included) with the title in its top line.
void drawFrame(const Area& clip, const Area& area, const std::wstring& title, const Look& look) {
    if (area.rows < 2 || area.columns < 2) return;
    int bottom = area.top + area.rows - 1;
    int right = area.left + area.columns - 1;
    for (int x = area.left + 1; x < right; ++x) {
        putSymbol(clip, area.top, x, WACS_HLINE, look);
        putSymbol(clip, bottom, x, WACS_HLINE, look);
    }
    for (int y = area.top + 1; y < bottom; ++y) {
        putSymbol(clip, y, area.left, WACS_VLINE, look);
        putSymbol(clip, y, right, WACS_VLINE, look);
    }
    putSymbol(clip, area.top, area.left, WACS_ULCORNER, look);
    putSymbol(clip, area.top, right, WACS_URCORNER, look);
    putSymbol(clip, bottom, area.left, WACS_LLCORNER, look);
    putSymbol(clip, bottom, right, WACS_LRCORNER, look);
    if (title.empty()) return;
    Area titleArea = intersect(clip, Area{area.top, area.left + 2, 1, area.columns - 4});
    putText(titleArea, area.top, area.left + 2, L" " + title + L" ", look);
}

// The curses colour nearest to a COLORREF; black and white give the terminal's own foreground,
// which is what stays readable on its background.
short pairOf(COLORREF color) {
    if (!drawing().colours) return 0;
    int red = static_cast<int>(color & 0xFF);
    int green = static_cast<int>((color >> 8) & 0xFF);
    int blue = static_cast<int>((color >> 16) & 0xFF);
    short nearest = COLOR_BLACK;
    long best = -1;
    for (short candidate = COLOR_BLACK; candidate <= COLOR_WHITE; ++candidate) {
        // Curses colour numbers hold red, green and blue in their three bits.
        long dr = red - (candidate & 1 ? 255 : 0);
        long dg = green - (candidate & 2 ? 255 : 0);
        long db = blue - (candidate & 4 ? 255 : 0);
        long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest == COLOR_BLACK || nearest == COLOR_WHITE ? 0 : nearest;
}

// A control's cells inside its dialog's client area.
Area cellsOfControl(const RECT& units, const Area& client) {
    int left = (units.left + kUnitsPerColumn / 2) / kUnitsPerColumn;
    int top = (units.top + kUnitsPerRow / 2) / kUnitsPerRow;
    int right = (units.right + kUnitsPerColumn / 2) / kUnitsPerColumn;
    int bottom = (units.bottom + kUnitsPerRow / 2) / kUnitsPerRow;
    return Area{client.top + top, client.left + left, std::max(1, bottom - top),
                std::max(1, right - left)};
}

// The row a one-line control sits on: the one nearest its middle.
int middleRow(const RECT& units, const Area& client) {
    return client.top +
           static_cast<int>(units.top + units.bottom + kUnitsPerRow) / (2 * kUnitsPerRow);
}

// A text cut to `columns` cells ends in an ellipsis, so that a path cut short never passes for
// a whole one.
constexpr wchar_t kCutMark = L'\u2026';

std::wstring clipped(const std::wstring& text, int columns) {
    if (cellsOf(text) <= columns) return text;
    std::wstring out;
    int used = 0;
    for (wchar_t c : text) {
        if (used + cellsOf(c) > columns - cellsOf(kCutMark)) break;
        used += cellsOf(c);
        out += c;
    }
    return columns >= cellsOf(kCutMark) ? out + kCutMark : out;
}

Look lookOf(const ControlView& control) {
    Look look;
    if (!control.enabled) look.attributes |= A_DIM;
    if (control.focused) look.attributes |= A_REVERSE;
    return look;
}

// A click on the cells a control was drawn in presses it, when it is enabled.
void addSpot(const Area& clip, const ControlView& control, int row, int x, int columns) {
    if (control.enabled) {
        drawing().spots.push_back(Spot{intersect(clip, Area{row, x, 1, columns}),
                                       UserCommand{UserCommand::Click, control.id, ""}});
    }
}

// A disabled button has round brackets, which every terminal shows, dim or not.
void drawPushButton(const Area& clip, const ControlView& control, const Area& cells, int row) {
    bool isDefault = (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    std::wstring text =
        clipped(withoutPrefixes(wide(control.text)), std::max(0, cells.columns - 4));
    const wchar_t* open = !control.enabled ? L"( " : isDefault ? L"< " : L"[ ";
    const wchar_t* close = !control.enabled ? L" )" : isDefault ? L" >" : L" ]";
    std::wstring label = open + text + close;
    int x = cells.left + std::max(0, (cells.columns - cellsOf(label)) / 2);
    int columns = putText(clip, row, x, label, lookOf(control));
    addSpot(clip, control, row, x, columns);
}

// A disabled box has braces in place of brackets.
void drawCheck(const Area& clip, const ControlView& control, const Area& cells, int row,
               bool radio) {
    std::wstring mark =
        radio ? (control.checked ? L"(*) " : L"( ) ") : (control.checked ? L"[x] " : L"[ ] ");
    if (!control.enabled && !radio) {
        mark.front() = L'{';
        mark[2] = L'}';
    }
    int columns =
        putText(clip, row, cells.left, mark + withoutPrefixes(wide(control.text)), lookOf(control));
    addSpot(clip, control, row, cells.left, columns);
}

void drawStatic(const Area& clip, const ControlView& control, const Area& cells) {
    DWORD type = control.style & kStaticTypeMask;
    std::wstring text = wide(control.text);
    if (control.kind == ControlKind::Static && !(control.style & kStaticNoPrefix))
        text = withoutPrefixes(text);
    Look look = lookOf(control);
    if (control.appearance.painted) {
        if (control.appearance.bold) look.attributes |= A_BOLD;
        look.pair = pairOf(control.appearance.textColor);
    }
    bool wrap = type != kStaticSimple && type != kStaticNoWordWrap;
    std::vector<std::wstring> lines;
    for (const std::wstring& line : splitLines(text)) {
        if (!wrap) {
            lines.push_back(line);
            continue;
        }
        for (std::wstring& piece : wrapLine(line, std::max(1, cells.columns)))
            lines.push_back(std::move(piece));
    }
    // Lines beyond the control's rows are cut off: the last one shown says so.
    if (static_cast<int>(lines.size()) > cells.rows && cells.rows > 0) {
        lines.resize(static_cast<size_t>(cells.rows));
        lines.back() = clipped(lines.back() + kCutMark, std::max(1, cells.columns));
    }
    for (int i = 0; i < cells.rows && i < static_cast<int>(lines.size()); ++i) {
        lines[i] = clipped(lines[i], std::max(1, cells.columns));
        int spare = std::max(0, cells.columns - cellsOf(lines[i]));
        int x = cells.left + (type == kStaticCenter ? spare / 2 : type == kStaticRight ? spare : 0);
        putText(clip, cells.top + i, x, lines[i], look);
    }
}

void drawProgress(const Area& clip, const ControlView& control, const Area& cells, int row) {
    int inner = std::max(0, cells.columns - 2);
    long range = static_cast<long>(control.rangeMax) - control.rangeMin;
    long done =
        std::clamp(static_cast<long>(control.position) - control.rangeMin, 0L, std::max(range, 0L));
    int filled = range > 0 ? static_cast<int>(done * inner / range) : 0;
    std::wstring bar = L"[" + std::wstring(static_cast<size_t>(filled), L'#') +
                       std::wstring(static_cast<size_t>(inner - filled), L'.') + L"]";
    putText(clip, row, cells.left, bar, lookOf(control));
}

void drawControl(const Area& client, const ControlView& control) {
    Area cells = cellsOfControl(control.units, client);
    Area clip = intersect(client, screenArea());
    int row = middleRow(control.units, client);
    DWORD type = control.style & BS_TYPEMASK;
    switch (control.kind) {
        case ControlKind::CheckBox: drawCheck(clip, control, cells, row, false); return;
        case ControlKind::Button:
            if (type == kGroupBox) {
                drawFrame(clip, cells, withoutPrefixes(wide(control.text)), lookOf(control));
            } else if (type == kRadioButton || type == kAutoRadioButton) {
                drawCheck(clip, control, cells, row, true);
            } else if (type == kThreeState || type == kAutoThreeState) {
                drawCheck(clip, control, cells, row, false);
            } else {
                drawPushButton(clip, control, cells, row);
            }
            return;
        case ControlKind::Progress: drawProgress(clip, control, cells, row); return;
        default: drawStatic(clip, control, cells); return;
    }
}

// A frame centred on the screen around a client area of the given size.
Area centredFrame(int rows, int columns) {
    int frameRows = rows + 2;
    int frameColumns = columns + 2;
    return Area{std::max(0, (LINES - frameRows) / 2), std::max(0, (COLS - frameColumns) / 2),
                frameRows, frameColumns};
}

Area dialogFrame(const DialogView& dialog);

void drawDialog(const DialogView& dialog) {
    Area frame = dialogFrame(dialog);
    Area screen = screenArea();
    openLayer(frame);
    drawFrame(screen, frame, wide(dialog.caption), Look{});
    Area client{frame.top + 1, frame.left + 1, frame.rows - 2, frame.columns - 2};
    for (const ControlView& control : dialog.controls) drawControl(client, control);
}

void drawBox(const OpenBox& box) {
    // The box's Japanese button names are code page 932 like every other narrow text here.
    struct BoxButton {
        std::wstring label;
        bool focused;
        const char* answer;
    };
    std::vector<BoxButton> buttons;
    if (box.yesNo) {
        buttons = {{L"[ " + wide("はい") + L" ]", !box.onNo, "yes"},
                   {L"[ " + wide("いいえ") + L" ]", box.onNo, "no"}};
    } else {
        buttons = {{L"[ OK ]", true, "ok"}};
    }
    constexpr int kGap = 2;
    int buttonsWidth = -kGap;
    for (const BoxButton& button : buttons) buttonsWidth += cellsOf(button.label) + kGap;
    std::wstring caption = wide(box.caption);
    // Two cells of margin inside the frame on either side.
    int textRoom = std::max(1, COLS - 6);
    std::vector<std::wstring> lines;
    for (const std::wstring& line : splitLines(wide(box.text))) {
        for (std::wstring& piece : wrapLine(line, textRoom)) lines.push_back(std::move(piece));
    }
    int widest = std::max(buttonsWidth, cellsOf(caption) + 2);
    for (const std::wstring& line : lines) widest = std::max(widest, cellsOf(line));
    int lineCount = static_cast<int>(lines.size());
    Area frame = centredFrame(lineCount + 4, widest + 4);
    Area screen = screenArea();
    openLayer(frame);
    drawFrame(screen, frame, caption, Look{A_BOLD, 0});
    Area client =
        intersect(screen, Area{frame.top + 1, frame.left + 1, frame.rows - 2, frame.columns - 2});
    for (int i = 0; i < lineCount; ++i)
        putText(client, frame.top + 2 + i, frame.left + 3, lines[i], Look{});
    int x = frame.left + 1 + std::max(0, (frame.columns - 2 - buttonsWidth) / 2);
    int row = frame.top + 3 + lineCount;
    for (const auto& [label, focused, answer] : buttons) {
        int columns = putText(client, row, x, label, Look{focused ? A_REVERSE : A_NORMAL, 0});
        drawing().spots.push_back(Spot{intersect(client, Area{row, x, 1, columns}),
                                       UserCommand{UserCommand::Answer, 0, answer}});
        x += columns + kGap;
    }
}

// Its keys are on the bottom line, as every window's are.
void drawChooser(const Chooser& chooser) {
    constexpr int kListRows = 12;
    // Room for a path a few folders deep.
    constexpr int kLeastColumns = 55;
    std::wstring title = wide(chooser.title);
    std::wstring place = chooser.folder.empty() ? L"(drives)" : wide(chooser.folder);
    int columns = std::min(std::max(cellsOf(title), kLeastColumns), std::max(1, COLS - 2));
    Area frame = centredFrame(kListRows + 2, columns + 2);
    Area screen = screenArea();
    openLayer(frame);
    drawFrame(screen, frame, wide("フォルダーの参照"), Look{A_BOLD, 0});
    Area client =
        intersect(screen, Area{frame.top + 1, frame.left + 2, frame.rows - 2, frame.columns - 4});
    putText(client, client.top, client.left, clipped(title, client.columns), Look{});
    putText(client, client.top + 1, client.left, clipped(place, client.columns), Look{A_DIM, 0});
    // The listing scrolls so that the highlighted entry stays in view.
    size_t first = chooser.highlighted >= kListRows ? chooser.highlighted - kListRows + 1 : 0;
    for (size_t i = first; i < chooser.entries.size() && i < first + kListRows; ++i) {
        std::wstring name = chooser.entries[i] == ".." ? L".. (up)" : wide(chooser.entries[i]);
        Look look{i == chooser.highlighted ? A_REVERSE : A_NORMAL, 0};
        int row = client.top + 2 + static_cast<int>(i - first);
        putText(client, row, client.left, clipped(name, client.columns), look);
    }
}

// The viewer fills the screen above the bottom line: a frame titled with the file's name and
// where the view stands in it.
void drawViewer(const Viewer& viewer) {
    std::vector<std::wstring> lines = viewerLines(viewer);
    int rows = viewerRows();
    size_t top =
        std::min(viewer.top, lines.size() > static_cast<size_t>(rows) ? lines.size() - rows : 0);
    size_t last = std::min(lines.size(), top + static_cast<size_t>(rows));
    Area frame{0, 0, std::max(2, LINES - 1), COLS};
    Area screen = screenArea();
    openLayer(frame);
    std::wstring place = L"(" + std::to_wstring(last) + L"/" + std::to_wstring(lines.size()) + L")";
    drawFrame(screen, frame, viewer.title + L" " + place, Look{A_BOLD, 0});
    Area client = intersect(screen, Area{1, 2, frame.rows - 2, frame.columns - 4});
    for (size_t i = top; i < last; ++i) {
        putText(client, client.top + static_cast<int>(i - top), client.left, lines[i], Look{});
    }
}

// The cells a dialog's frame takes.
Area dialogFrame(const DialogView& dialog) {
    int columns = (static_cast<int>(dialog.units.right - dialog.units.left) + kUnitsPerColumn - 1) /
                  kUnitsPerColumn;
    int rows = (static_cast<int>(dialog.units.bottom - dialog.units.top) + kUnitsPerRow - 1) /
               kUnitsPerRow;
    return centredFrame(std::max(rows, 1), std::max(columns, 1));
}

// Instead of dialogs cut off: how big the terminal must be, the bottom line included.
void drawTooSmall(int rows, int columns) {
    std::wstring text = L"terminal too small: needs " + std::to_wstring(columns) + L"x" +
                        std::to_wstring(rows) + L", has " + std::to_wstring(COLS) + L"x" +
                        std::to_wstring(LINES);
    std::vector<std::wstring> lines = wrapLine(text, std::max(1, COLS));
    Area whole = screenArea();
    openLayer(whole);
    for (size_t i = 0; i < lines.size(); ++i) {
        putText(whole,
                std::max(0, (LINES - static_cast<int>(lines.size())) / 2) + static_cast<int>(i),
                std::max(0, (COLS - cellsOf(lines[i])) / 2), lines[i], Look{A_BOLD, 0});
    }
}

}  // namespace

// Each draw builds the stack afresh from the scene, bottom to top; doupdate then sends the
// terminal only the cells that differ from what it shows.
void draw(const Scene& scene) {
    closeLayers();
    drawing().spots.clear();
    int rowsNeeded = 0;
    int columnsNeeded = 0;
    for (const DialogView& dialog : scene.dialogs) {
        Area frame = dialogFrame(dialog);
        rowsNeeded = std::max(rowsNeeded, frame.rows + 1);
        columnsNeeded = std::max(columnsNeeded, frame.columns);
    }
    drawing().dialogsShown = rowsNeeded <= LINES && columnsNeeded <= COLS;
    if (drawing().dialogsShown) {
        for (const DialogView& dialog : scene.dialogs) drawDialog(dialog);
    } else {
        drawTooSmall(rowsNeeded, columnsNeeded);
    }
    if (scene.chooser) drawChooser(*scene.chooser);
    if (scene.viewer) drawViewer(*scene.viewer);
    for (const OpenBox& box : scene.boxes) drawBox(box);
    std::wstring bottom = scene.note.empty() ? keysLine(scene, drawing().dialogsShown) : scene.note;
    if (!bottom.empty()) {
        Area line{LINES - 1, 0, 1, COLS};
        openLayer(line, false);
        putText(line, line.top, 0, clipped(bottom, COLS),
                Look{scene.note.empty() ? A_NORMAL : A_REVERSE, 0});
    }
    update_panels();
    doupdate();
}

bool dialogsShown() { return drawing().dialogsShown; }

std::optional<UserCommand> clickAt(int y, int x) {
    for (const Spot& spot : drawing().spots) {
        if (inside(spot.area, y, x)) return spot.command;
    }
    return std::nullopt;
}

std::vector<std::wstring> viewerLines(const Viewer& viewer) {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : viewer.lines) {
        for (std::wstring& piece : wrapLine(line, std::max(1, COLS - 4)))
            lines.push_back(std::move(piece));
    }
    return lines;
}

int viewerRows() { return std::max(1, LINES - 3); }

void setUpColours() {
    if (!has_colors() || start_color() == ERR || use_default_colors() == ERR) return;
    for (short colour = COLOR_RED; colour <= COLOR_WHITE; ++colour) init_pair(colour, colour, -1);
    drawing().colours = true;
}

}  // namespace standin::ui
