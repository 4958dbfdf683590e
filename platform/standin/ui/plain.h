// The plain front end: the stand-in's events as lines of text, the user's commands read as lines.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standin/ui/desktop.h"

namespace standin::ui {

// The lines (UTF-8, without line breaks) that tell an event; empty for one the protocol leaves
// out. Call without the lock held.
std::vector<std::string> eventLines(const Event& event);

// Tells on standard error what a script got wrong, which no event line says: a folder that the
// folder-browse dialog refused.
void tellOnStandardError(const Event& event);

// A command as its line reads (UTF-8), for the messages that name it.
std::string commandLine(const UserCommand& command);

// What one command line asks for: a command for whatever waits, or a pause before the next one.
struct CommandRead {
    bool isPause = false;
    unsigned milliseconds = 0;  // the pause
    UserCommand command;        // the command, when it is no pause
};
// The bounds of the numbers that commands take: a pause is never longer than a minute, so that a
// script cannot keep the program waiting without end, and a control's ID is 16 bits in a dialog.
constexpr unsigned long kLongestPause = 60000;
constexpr unsigned long kLargestControlId = 65535;

// Reads one command line; false (with the reason in *problem) when it cannot be read. A line is
// refused whole when it holds a NUL byte, or a number that is not a whole decimal within its
// bound.
bool parseCommandLine(const std::string& line, CommandRead& read, std::string* problem);

// A line of input as a message may show it, in double quotes: bytes that are no UTF-8 and
// control characters as \xNN, `\` and `"` escaped, so that nothing raw reaches the terminal.
std::string shownInput(std::string_view line);

// The user's input cut into lines as its bytes come. A line longer than any command is reported
// and dropped whole, so that no piece of it is taken for a command of its own.
struct CommandLines {
    std::string pending;   // the start of a line whose end has not come yet
    bool tooLong = false;  // the pending line is being dropped
    int number = 0;        // lines ended so far
};
constexpr size_t kLongestCommandLine = 4096;

// Takes the next bytes of input and calls `line` with each line they end (without its line
// break) and its number; with `last`, the input is over and an unended line counts too.
void splitCommandLines(CommandLines& lines, std::string_view bytes, bool last,
                       const std::function<void(const std::string& line, int number)>& line);

// Prints events to `out` and reads commands from `in` on a thread of its own until its end.
void startPlainFrontEnd(FILE* in, FILE* out);
// Stops reading commands and waits for the reader; nothing when it is not running. The entry
// point calls it before the program ends, so that the reader never outlives what it uses.
void stopPlainFrontEnd();

}  // namespace standin::ui
