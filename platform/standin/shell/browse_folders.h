// The machine's folders as a folder chooser lists them: Windows paths in code page 932, the
// drives above everything else. Front ends use it to show the folder-browse dialog.
#pragma once

#include <string>
#include <vector>

namespace standin::shell {

// The drive roots ("C:\") when `folder` is empty, else ".." followed by the folder's subfolders
// in order of their names; a folder that cannot be read lists only "..".
std::vector<std::string> chooserListing(const std::string& folder);

// The folder that holds `folder`; empty (the drives) for a drive root.
std::string parentFolder(const std::string& folder);

// Where an entry of `folder`'s listing leads: a subfolder, the parent for "..", or the drive root
// itself when `folder` is empty (the drives).
std::string folderOfEntry(const std::string& folder, const std::string& entry);

// The entry that names `folder` in its parent's listing.
std::string entryOfFolder(const std::string& folder);

}  // namespace standin::shell
