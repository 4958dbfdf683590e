// A throw-away machine root for tests.
#include "platform/standin/test_machine.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/standin/machine.h"

namespace standin {

TestMachine::TestMachine() {
    // mkdtemp replaces the XXXXXX in the string in place, giving a new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "machine.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary machine root");
    root = pattern;
    // The earlier root is kept so the destructor can put it back.
    if (const char* previous = getenv("WINDOWS_ROOT")) {
        previousRoot = previous;
        hadPreviousRoot = true;
    }
    setenv("WINDOWS_ROOT", root.c_str(), 1);
    // Call counts start at zero for each machine.
    resetCallCounts();
}

TestMachine::~TestMachine() {
    // Host faults are cleared first, so the cleanup below is not hit by them.
    clearHostFaults();
    std::error_code ignored;
    // Read-only files and folders must not keep the tree from going.
    for (auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    // Errors are ignored, since a destructor must not throw.
    std::filesystem::remove_all(root, ignored);
    if (hadPreviousRoot) {
        setenv("WINDOWS_ROOT", previousRoot.c_str(), 1);
    } else {
        unsetenv("WINDOWS_ROOT");
    }
}

std::string TestMachine::path(std::string_view name) const {
    // Names are relative to the root and joined with a slash.
    return root + "/" + std::string(name);
}

void TestMachine::writeFile(std::string_view name, std::string_view content) const {
    std::filesystem::path file = path(name);
    // Missing parent folders are made first, so a nested name can be written in one call.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TestMachine::readFile(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string LinkReport::field(const std::string& name) const {
    auto found = fields.find(name);
    return found == fields.end() ? "<none>" : found->second;
}

std::vector<std::string> LinkReport::all(const std::string& name) const {
    std::vector<std::string> values;
    // The fields are a multimap, so every value of a repeated name is returned, in stored order.
    for (auto [it, end] = fields.equal_range(name); it != end; ++it) values.push_back(it->second);
    return values;
}

LinkReport readLinkWithLnkinfo(const std::string& hostPath) {
    LinkReport report;
    std::string quoted = "'";
    // Each single quote becomes '\'' so that the path reaches the shell as one argument.
    for (char c : hostPath) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // The tool's error output is merged into the text, so its messages are kept.
    FILE* pipe = popen(("lnkinfo -c windows-932 " + quoted + " 2>&1").c_str(), "r");
    if (!pipe) return report;
    char buffer[4096];
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) report.text.append(buffer, read);
    int result = pclose(pipe);
    // -1 when the tool did not exit normally.
    report.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    std::istringstream lines(report.text);
    for (std::string line; std::getline(lines, line);) {
        // Only "name: value" lines become fields; the name loses its leading tabs and its trailing
        // spaces and tabs.
        size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of('\t'));
        name.erase(name.find_last_not_of(" \t") + 1);
        report.fields.emplace(name, line.substr(colon + 2));
    }
    return report;
}

}  // namespace standin
