// The sweep's machines: a disc, a game folder with an update beside the program, machine roots
// made from templates, and what a user would look at on them afterwards.
#pragma once

#include <string>
#include <vector>

namespace sweep {

// What every run needs: the programs and the folders that no run changes.
struct Bench {
    std::string work;           // everything of the sweep lives here
    std::string setupProgram;   // a copy; it installs from the disc
    std::string updateProgram;  // a copy inside the game folder, beside its update
    std::string disc;           // the host folder of the CD-ROM q:, holding the product folder
};

// Makes the disc, the game folder with the update and the empty machine template `clean`.
Bench makeBench(const std::string& work, const std::string& setupProgram,
                const std::string& updateProgram);

// Copies a machine root (a template or a run's) to a new folder, replacing what was there.
void copyRoot(const std::string& from, const std::string& to);
// Writes the machine's settings: room on c: and the given fault line.
void writeSettings(const std::string& root, const std::string& fault);

// The listed file names: the install list (with the product's executable) and the update list.
std::vector<std::string> listedNames();
// The content a name has on the disc, and in the update beside the program (empty: none there).
std::string discContent(const std::string& name);
std::string updateContent(const std::string& name);

// What the machine holds now.
std::string installedPath(const std::string& root, const std::string& name);
bool hasFile(const std::string& path);
std::string contentOf(const std::string& path);
bool recordPresent(const std::string& root);
// The product's shortcuts that exist (0 to 3), whole or not.
int shortcutCount(const std::string& root);
// What is wrong with the product's shortcuts, one text a shortcut that is not whole: missing,
// unreadable as a shell link, or naming another target or working folder than its file's.
std::vector<std::string> brokenShortcuts(const std::string& root);
// Whether the installed file has the creation and last-write times of its copy in the update.
bool hasUpdateTimes(const Bench& bench, const std::string& root, const std::string& name);
// Temporary files of copies left in the install folder.
std::vector<std::string> temporaryFiles(const std::string& root);

}  // namespace sweep
