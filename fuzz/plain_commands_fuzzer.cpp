// Fuzz target: the plain front end's input, cut into lines by reads of any size, and each line
// read as a command.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/standin/ui/plain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte is the size of the reads that the rest arrives in.
    size_t chunk = data[0] % 64 + 1;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    standin::ui::CommandLines lines;
    auto take = [](const std::string& line, int) {
        if (line.size() > standin::ui::kLongestCommandLine || line.find('\n') != std::string::npos)
            abort();
        standin::ui::UserCommand command;
        unsigned pause = 0;
        std::string problem;
        if (standin::ui::parseCommandLine(line, command, &pause, &problem)) {
            if (command.kind == standin::ui::UserCommand::Folder && command.text.empty()) abort();
        } else if (problem.empty()) {
            abort();
        }
    };
    for (size_t at = 0; at < input.size(); at += chunk) {
        standin::ui::splitCommandLines(lines, input.substr(at, chunk), false, take);
    }
    standin::ui::splitCommandLines(lines, {}, true, take);
    return 0;
}
