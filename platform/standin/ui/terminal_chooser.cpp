// The terminal's folder chooser: one folder's subfolders at a time, or the drives, listed by
// the shell's folder listing and walked with the keys.
#include <algorithm>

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

std::optional<UserCommand> chooserAct(Chooser& chooser, KeyAction action) {
    listChooser(chooser);
    bool any = chooser.highlighted < chooser.entries.size();
    std::string entry = any ? chooser.entries[chooser.highlighted] : "";
    std::string from = chooser.folder;
    std::string chosen;
    switch (action) {
        case KeyAction::Previous:
            if (chooser.highlighted > 0) --chooser.highlighted;
            return std::nullopt;
        case KeyAction::Next:
            if (chooser.highlighted + 1 < chooser.entries.size()) ++chooser.highlighted;
            return std::nullopt;
        case KeyAction::Open:
            if (!entry.empty()) {
                showFolder(chooser, shell::folderOfEntry(from, entry),
                           entry == ".." ? shell::entryOfFolder(from) : "");
            }
            return std::nullopt;
        case KeyAction::Up:
            if (!from.empty())
                showFolder(chooser, shell::parentFolder(from), shell::entryOfFolder(from));
            return std::nullopt;
        case KeyAction::Choose:
            if (!entry.empty()) chosen = entry == ".." ? from : shell::folderOfEntry(from, entry);
            break;
        // Among the drives none is listed, so none is chosen.
        case KeyAction::ChooseListed: chosen = from; break;
        case KeyAction::Cancel:
            chooser.answered = true;
            return UserCommand{UserCommand::FolderCancel, 0, ""};
        default: return std::nullopt;
    }
    if (chosen.empty()) return std::nullopt;
    chooser.answered = true;
    return UserCommand{UserCommand::Folder, 0, chosen};
}

}  // namespace standin::ui
