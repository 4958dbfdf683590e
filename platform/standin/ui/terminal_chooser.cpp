// The terminal's folder chooser: one folder's subfolders at a time, or the drives, listed by
// the shell's folder listing and walked with the keys.
#include <curses.h>

#include <algorithm>
#include <cwctype>

#include "platform/standin/shell/browse_folders.h"
#include "platform/standin/ui/terminal_parts.h"

namespace standin::ui {
namespace {

// Lists a folder with one of its entries highlighted (the first when it has none of that name).
void showFolder(Chooser& chooser, const std::string& folder, const std::string& highlight) {
    chooser.folder = folder;
    chooser.entries = shell::chooserListing(folder);
    auto found = std::find(chooser.entries.begin(), chooser.entries.end(), highlight);
    chooser.highlighted =
        found == chooser.entries.end() ? 0 : static_cast<size_t>(found - chooser.entries.begin());
    chooser.listed = true;
}

}  // namespace

// The dialog's selection is shown in its parent's listing, so that one key chooses it.
void listChooser(Chooser& chooser) {
    if (chooser.listed) return;
    showFolder(chooser, chooser.start.empty() ? "" : shell::parentFolder(chooser.start),
               chooser.start.empty() ? "" : shell::entryOfFolder(chooser.start));
}

// The arrows move through the listing, Enter opens a folder, Left or Backspace goes up; Space
// chooses the highlighted folder, s the one listed, Escape cancels.
std::optional<UserCommand> chooserKey(Chooser& chooser, wint_t key, bool function) {
    listChooser(chooser);
    bool any = chooser.highlighted < chooser.entries.size();
    std::string entry = any ? chooser.entries[chooser.highlighted] : "";
    bool up = function && (key == KEY_UP || key == KEY_BTAB);
    bool down = function ? key == KEY_DOWN : key == L'\t';
    bool open = function ? (key == KEY_RIGHT || key == KEY_ENTER) : (key == L'\n' || key == L'\r');
    bool back = function ? (key == KEY_LEFT || key == KEY_BACKSPACE) : (key == 127 || key == 8);
    if (up && chooser.highlighted > 0) --chooser.highlighted;
    if (down && chooser.highlighted + 1 < chooser.entries.size()) ++chooser.highlighted;
    if (open && !entry.empty()) {
        std::string from = chooser.folder;
        showFolder(chooser, shell::folderOfEntry(from, entry),
                   entry == ".." ? shell::entryOfFolder(from) : "");
    }
    if (back && !chooser.folder.empty()) {
        std::string from = chooser.folder;
        showFolder(chooser, shell::parentFolder(from), shell::entryOfFolder(from));
    }
    std::string chosen;
    if (!function && key == L' ' && !entry.empty()) {
        chosen = entry == ".." ? chooser.folder : shell::folderOfEntry(chooser.folder, entry);
    }
    if (!function && std::towlower(key) == L's') chosen = chooser.folder;
    if (!chosen.empty()) {
        chooser.answered = true;
        return UserCommand{UserCommand::Folder, 0, chosen};
    }
    if (!function && key == kEscape) {
        chooser.answered = true;
        return UserCommand{UserCommand::FolderCancel, 0, ""};
    }
    return std::nullopt;
}

}  // namespace standin::ui
