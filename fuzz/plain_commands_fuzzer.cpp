// Fuzz target: the plain front end's input, cut into lines by reads of any size, and each line
// read as a command.
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/standin/ui/plain.h"

namespace {

// Whether a message is UTF-8 throughout and free of control characters, checked by iconv rather
// than by the reader's own decoder.
bool printableUtf8(std::string text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    static iconv_t check = iconv_open("UTF-32LE", "UTF-8");
    if (check == reinterpret_cast<iconv_t>(-1)) abort();
    std::string wide(text.size() * 4, '\0');
    char* in = text.data();
    size_t inLeft = text.size();
    char* out = wide.data();
    size_t outLeft = wide.size();
    iconv(check, nullptr, nullptr, nullptr, nullptr);
    return iconv(check, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte is the size of the reads that the rest arrives in.
    size_t chunk = data[0] % 64 + 1;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    standin::ui::CommandLines lines;
    auto take = [](const std::string& line, int) {
        if (line.size() > standin::ui::kLongestCommandLine || line.find('\n') != std::string::npos)
            abort();
        standin::ui::CommandRead read;
        std::string problem;
        if (standin::ui::parseCommandLine(line, read, &problem)) {
            // A line read whole: no NUL cut it short, and its numbers are within their bounds.
            if (line.find('\0') != std::string::npos) abort();
            if (read.isPause && read.milliseconds > standin::ui::kLongestPause) abort();
            const standin::ui::UserCommand& command = read.command;
            if (command.kind == standin::ui::UserCommand::Folder &&
                (command.text.empty() || !printableUtf8(standin::ui::commandLine(command))))
                abort();
            if (command.controlId < 0 ||
                static_cast<unsigned long>(command.controlId) > standin::ui::kLargestControlId)
                abort();
        } else if (problem.empty()) {
            abort();
        } else if (!printableUtf8(problem)) {
            // What standard error is told is never raw input that is no UTF-8.
            abort();
        }
    };
    for (size_t at = 0; at < input.size(); at += chunk) {
        standin::ui::splitCommandLines(lines, input.substr(at, chunk), false, take);
    }
    standin::ui::splitCommandLines(lines, {}, true, take);
    return 0;
}
