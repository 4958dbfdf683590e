// The sweep's machines and what is looked at on them.
#include "tests/sweep/machine.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "engine/shell.h"
#include "front/config.h"
#include "platform/registry.h"
#include "platform/standin/machine.h"
#include "platform/standin/test_machine.h"

namespace fs = std::filesystem;

namespace sweep {
namespace {

// A text of the product's tables (code page 932) as it names a host file (UTF-8).
std::string hostText(const char* text) {
    std::string converted;
    if (!standin::cp932ToUtf8(text, converted)) {
        throw std::runtime_error(std::string("a product text that is not code page 932: ") + text);
    }
    return converted;
}

// The install folder and the Start-menu links' folder, relative to the machine root.
std::string installFolder() {
    return "drive_c/Program Files/" + hostText(makerName) + "/" + hostText(productFolder);
}
std::string productLinksFolder() {
    return "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/" + hostText(makerName) +
           "/" + hostText(productTitle);
}

// The largest archive, which the copy takes in several blocks.
const char* const kLargest = installFiles[kZomArchive.slot];
// The files the update brings: the program, the largest archive, a small one, and the last of the
// update list, which the install did not bring.
const char* const kUpdated[] = {productExe, kLargest, installFiles[kHepArchive.slot],
                                updateFiles[std::size(updateFiles) - 2]};

void writeFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

// Bytes that differ from name to name and from version to version, so that a file that holds
// another file's bytes, or a mix of two versions, is seen.
std::string contentFor(const std::string& name, const std::string& version, size_t size) {
    std::string pattern = name + "/" + version + ";";
    std::string content;
    content.reserve(size);
    while (content.size() < size) content += pattern;
    content.resize(size);
    return content;
}

size_t sizeFor(const std::string& name) {
    return name == kLargest ? 200000 : 1000 + name.size() * 37;
}

}  // namespace

std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    for (const char* const* name = installList(); *name; ++name) names.push_back(*name);
    for (size_t i = 0; updateFiles[i]; ++i) names.push_back(updateFiles[i]);
    return names;
}

std::string discContent(const std::string& name) {
    for (const char* const* listed = installList(); *listed; ++listed) {
        if (name == *listed) return contentFor(name, "disc", sizeFor(name));
    }
    return "";
}

std::string updateContent(const std::string& name) {
    for (const char* updated : kUpdated) {
        if (name == updated) return contentFor(name, "update", sizeFor(name) + 123);
    }
    return "";
}

Bench makeBench(const std::string& work, const std::string& setupProgram,
                const std::string& updateProgram) {
    Bench bench;
    // Absolute: the drives file takes a relative folder as one inside the machine root.
    bench.work = fs::absolute(work).lexically_normal().string();
    fs::remove_all(bench.work);
    fs::create_directories(bench.work);
    bench.disc = bench.work + "/disc";
    // Copies, so that a build while the sweep runs cannot change the programs under it.
    bench.setupProgram = bench.work + "/setup";
    fs::copy_file(setupProgram, bench.setupProgram);
    for (const std::string& name : listedNames()) {
        std::string content = discContent(name);
        if (!content.empty())
            writeFile(bench.disc + "/" + hostText(productFolder) + "/" + name, content);
        std::string update = updateContent(name);
        if (!update.empty())
            writeFile(bench.work + "/game/" + hostText(productFolder) + "/" + name, update);
    }
    // The update program lies beside its update.
    bench.updateProgram = bench.work + "/game/update";
    fs::copy_file(updateProgram, bench.updateProgram);

    std::string clean = bench.work + "/clean";
    fs::create_directories(clean + "/drive_c/Program Files");
    fs::create_directories(clean + "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs");
    writeFile(clean + "/drives", "c: fixed \"\" drive_c\nq: cdrom " + hostText(volumeLabels[0]) +
                                     " " + bench.disc + "\nz: fixed \"\" /\n");
    writeSettings(clean, "");
    return bench;
}

void copyRoot(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void writeSettings(const std::string& root, const std::string& fault) {
    writeFile(root + "/settings", "freespace c: 100000\n" + fault);
}

std::string installedPath(const std::string& root, const std::string& name) {
    return root + "/" + installFolder() + "/" + name;
}

bool hasFile(const std::string& path) { return fs::is_regular_file(path); }

std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

bool recordPresent(const std::string& root) {
    setenv("WINDOWS_ROOT", root.c_str(), 1);
    HKEY key = nullptr;
    bool present =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (present) RegCloseKey(key);
    return present;
}

int shortcutCount(const std::string& root) {
    int count = 0;
    for (const char* link : startMenuLinks(productTitle)) {
        if (hasFile(root + "/" + productLinksFolder() + "/" + hostText(link) + ".lnk")) ++count;
    }
    return count;
}

std::vector<std::string> temporaryFiles(const std::string& root) {
    std::vector<std::string> found;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(root + "/" + installFolder(), missing)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".~tmp") == 0)
            found.push_back(name);
    }
    return found;
}

}  // namespace sweep
