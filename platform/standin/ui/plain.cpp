// The plain front end's line protocol.
#include "platform/standin/ui/plain.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/standin/machine.h"
#include "platform/standin/ui/outside_events.h"

namespace standin::ui {
namespace {

// The whole text becomes "?" when it cannot be converted from CP932 to UTF-8. A newline becomes
// \n, and a backslash or quote gets a backslash before it, so a"b is written as "a\"b" and stays
// on one output line.
std::string quoted(const std::string& cp932) {
    std::string utf8;
    if (!cp932ToUtf8(cp932, utf8)) utf8 = "?";
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

const char* kindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Button: return "button";
        case ControlKind::CheckBox: return "checkbox";
        case ControlKind::Static: return "static";
        case ControlKind::Progress: return "progress";
        // Control kinds this switch does not name are written as the word "control".
        default: return "control";
    }
}

// The header line is built before the desktop lock is taken. If the dialog's window is already
// gone, only that header is returned.
std::vector<std::string> dialogLines(const Event& event) {
    std::vector<std::string> lines{"dialog " + std::to_string(event.id) + " " +
                                   quoted(event.caption)};
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* dialog = findWindow(event.window);
    if (!dialog) return lines;
    for (HWND handle : dialog->controls) {
        Window* control = findWindow(handle);
        // Controls whose windows have gone are left out rather than shown with empty fields.
        if (!control) continue;
        // The flags follow the text in a fixed order: disabled, checked, default. An enabled
        // default push button with ID 1 gives: 1 button "OK" default.
        std::string line = "  " + std::to_string(control->id) + " " + kindName(control->kind) +
                           " " + quoted(control->text);
        if (!control->enabled) line += " disabled";
        if (control->checked) line += " checked";
        if (control->kind == ControlKind::Button &&
            (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            line += " default";
        }
        lines.push_back(line);
    }
    return lines;
}

// Text that is not wrapped in quotes passes through as typed. Inside quotes, a backslash is
// dropped and the next byte is kept, so "a\"b" yields a"b. A backslash just before the closing
// quote is kept as it stands.
std::string unquoted(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The keys a command line names.
struct KeyName {
    const char* name;
    UserCommand::Kind kind;
};
// commandLine and parseCommandLine both use this table, so each name written for a key is read
// back as the same key. KeyBackTab is not in it, so commandLine names it itself and
// parseCommandLine accepts no key for it.
constexpr KeyName kKeyNames[] = {{"enter", UserCommand::KeyEnter},
                                 {"escape", UserCommand::KeyEscape},
                                 {"tab", UserCommand::KeyTab},
                                 {"space", UserCommand::KeySpace}};

}  // namespace

std::string commandLine(const UserCommand& command) {
    switch (command.kind) {
        case UserCommand::Click: return "click " + std::to_string(command.controlId);
        // The answer text is written as it stands. parseCommandLine only ever sets it to ok, yes
        // or no.
        case UserCommand::Answer: return "answer " + command.text;
        case UserCommand::FolderCancel: return "folder cancel";
        case UserCommand::Folder: {
            std::string folder;
            return "folder " + (cp932ToUtf8(command.text, folder) ? folder : "?");
        }
        case UserCommand::KeyBackTab: return "key shift-tab";
        default: break;
    }
    for (const KeyName& key : kKeyNames) {
        if (key.kind == command.kind) return std::string("key ") + key.name;
    }
    // Kinds that no case and no key name covers are written as "?".
    return "?";
}

std::vector<std::string> eventLines(const Event& event) {
    switch (event.kind) {
        case Event::DialogShown: return dialogLines(event);
        case Event::DialogClosed:
            return {"closed " + std::to_string(event.id) + " " + std::to_string(event.result)};
        case Event::TextChanged:
            return {"text " + std::to_string(event.id) + " " + quoted(event.text)};
        case Event::StateChanged:
            return {"state " + std::to_string(event.id) +
                    (event.enabled ? " enabled" : " disabled")};
        case Event::ProgressChanged:
            return {"progress " + std::to_string(event.id) + " " + std::to_string(event.position) +
                    " " + std::to_string(event.rangeMax)};
        case Event::BoxOpened:
            return {"messagebox " + quoted(event.caption) + " " + quoted(event.text) +
                    ((event.boxType & MB_TYPEMASK) == MB_YESNO ? " yesno" : " ok")};
        case Event::LookChanged:
        case Event::BoxClosed:
        case Event::BrowseClosed: return {};
        case Event::Browse:
            return {"browse " + quoted(event.title) + " " + quoted(event.selection)};
        case Event::Open: return {"open " + quoted(event.path) + " " + quoted(event.parameters)};
        // A refusal prints nothing here; tellOnStandardError writes it to standard error instead.
        case Event::Refused: return {};
    }
    return {};
}

namespace {

std::string refusalLine(const Event& event) {
    std::string folder;
    if (!cp932ToUtf8(event.path, folder)) folder = "?";
    const char* reason = "";
    switch (event.refusal) {
        // This reason returns early without naming a folder. The other reasons share the ending
        // that says the dialog stays open.
        case Event::Refusal::NoneSelected:
            return "the folder-browse dialog has no folder selected; it takes folder <path> or "
                   "folder cancel";
        case Event::Refusal::NotAFolder: reason = "it is not a folder of this machine"; break;
        case Event::Refusal::OutsideRoot:
            reason = "it lies outside the folder the dialog shows";
            break;
        case Event::Refusal::NotChoosable: reason = "the program does not let it be chosen"; break;
    }
    return "folder " + folder + ": " + reason + "; the folder-browse dialog stays open";
}

}  // namespace

void tellOnStandardError(const Event& event) {
    if (event.kind == Event::Refused) fprintf(stderr, "%s\n", refusalLine(event).c_str());
}

namespace {

// The length of the UTF-8 character that starts at `at`, or 0 when its bytes are no character
// (a stray continuation byte, a sequence cut short, an overlong form, a surrogate, or a code
// point past U+10FFFF).
size_t utf8CharacterLength(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // A lead byte from 0x80 to 0xBF is a continuation byte and gets length 0. A lead byte above
    // 0xF4 could only start a code point past U+10FFFF.
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
    // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // Each length has a smallest point, and anything below it is an overlong form. For example, C0
    // 80 decodes to 0, which is below 0x80, so it is rejected. ED A0 80 decodes to D800, a
    // surrogate, and is also rejected.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

// Reads a whole decimal number of at most `largest`: digits only, no sign, no space, no
// fraction, and never one that wraps around.
bool readWholeNumber(std::string_view text, unsigned long largest, unsigned long* value) {
    if (text.empty()) return false;
    unsigned long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        // number * 10 + digit stays at or below largest exactly when number <= (largest - digit) /
        // 10, and this test cannot wrap. With largest 255: at 25 and digit 6, 25 > 24, so 256 is
        // refused; digit 5 gives 25 <= 25, so 255 is accepted. Leading zeros are accepted, so 007
        // reads as 7.
        if (number > (largest - digit) / 10) return false;
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

// The commands that take a number, what it counts and how large it may be.
struct NumberArgument {
    const char* verb;
    const char* what;
    unsigned long largest;
};
constexpr NumberArgument kNumberArguments[] = {
    {"click", "a control's ID", kLargestControlId},
    {"sleep", "milliseconds", kLongestPause},
};

// Reads the number of a command that takes one; false, with the reason, when it cannot.
bool readNumberArgument(const std::string& verb, const std::string& argument, unsigned long* value,
                        std::string* problem) {
    // The entry is found by its verb. A verb with no entry gives false without setting a problem.
    for (const NumberArgument& number : kNumberArguments) {
        if (verb != number.verb) continue;
        if (readWholeNumber(argument, number.largest, value)) return true;
        *problem = verb + " takes a whole number from 0 to " + std::to_string(number.largest) +
                   " (" + number.what + ")" +
                   (argument.empty() ? ", and none was given" : ", not " + shownInput(argument));
        return false;
    }
    return false;
}

}  // namespace

std::string shownInput(std::string_view line) {
    std::string out = "\"";
    // Valid characters are copied whole. A byte that starts no character, a control byte or DEL is
    // written as \xHH and consumed on its own, so a tab shows as \x09. escaped holds the four
    // characters plus the terminating NUL.
    for (size_t at = 0; at < line.size();) {
        size_t length = utf8CharacterLength(line, at);
        unsigned char c = static_cast<unsigned char>(line[at]);
        if (length == 0 || c < 0x20 || c == 0x7F) {
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
            ++at;
            continue;
        }
        if (c == '\\' || c == '"') out += '\\';
        out.append(line.substr(at, length));
        at += length;
    }
    return out + "\"";
}

bool parseCommandLine(const std::string& line, CommandRead& read, std::string* problem) {
    // The result is reset first, so a failed parse leaves a default CommandRead behind.
    read = CommandRead{};
    // The rest of a line after a NUL would otherwise be cut off unseen wherever it is used as
    // a C string: a folder's path above all.
    if (line.find('\0') != std::string::npos) {
        *problem = "a NUL byte in " + shownInput(line) + "; the line is not carried out";
        return false;
    }
    std::istringstream words(line);
    std::string verb, argument;
    if (!(words >> verb)) {
        *problem = "empty line";
        return false;
    }
    // The argument is everything after the verb with leading blanks skipped, so "click  5 6" gives
    // "5 6". readWholeNumber then rejects it because of the space. Verbs and key names are matched
    // case-sensitively.
    std::getline(words >> std::ws, argument);
    while (!argument.empty() && (argument.back() == '\r' || argument.back() == ' '))
        argument.pop_back();
    unsigned long number = 0;
    if (verb == "click") {
        if (!readNumberArgument(verb, argument, &number, problem)) return false;
        read.command = UserCommand{UserCommand::Click, static_cast<int>(number), ""};
        return true;
    }
    if (verb == "sleep") {
        if (!readNumberArgument(verb, argument, &number, problem)) return false;
        read.isPause = true;
        read.milliseconds = static_cast<unsigned>(number);
        return true;
    }
    if (verb == "key") {
        for (const KeyName& key : kKeyNames) {
            if (argument == key.name) {
                read.command = UserCommand{key.kind, 0, ""};
                return true;
            }
        }
    } else if (verb == "answer") {
        if (argument == "ok" || argument == "yes" || argument == "no") {
            read.command = UserCommand{UserCommand::Answer, 0, argument};
            return true;
        }
    } else if (verb == "folder") {
        if (argument == "cancel") {
            read.command = UserCommand{UserCommand::FolderCancel, 0, ""};
            return true;
        }
        // No Windows name holds a control character, and the messages that name the folder
        // would carry it raw to a terminal.
        std::string cp932;
        auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
        // The folder is unquoted before conversion, so quotes let a path end in spaces that the
        // trimming above would otherwise remove. A path that is empty after conversion is refused.
        if (utf8ToCp932(unquoted(argument), cp932) && !cp932.empty() &&
            std::none_of(cp932.begin(), cp932.end(), control)) {
            read.command = UserCommand{UserCommand::Folder, 0, cp932};
            return true;
        }
    }
    *problem = "cannot read " + shownInput(line);
    return false;
}

void splitCommandLines(CommandLines& lines, std::string_view bytes, bool last,
                       const std::function<void(const std::string& line, int number)>& line) {
    auto end = [&] {
        // Every line is counted, including blank, comment and over-long ones, so reported numbers
        // match the input.
        ++lines.number;
        if (lines.tooLong) {
            fprintf(stderr, "input line %d: longer than %zu bytes\n", lines.number,
                    kLongestCommandLine);
        } else {
            line(lines.pending, lines.number);
        }
        lines.pending.clear();
        lines.tooLong = false;
    };
    for (char c : bytes) {
        if (c == '\n') {
            end();
        } else if (lines.pending.size() < kLongestCommandLine) {
            lines.pending += c;
        } else {
            // Bytes beyond the limit are dropped. When the line ends, it is reported by number and
            // not carried out.
            lines.tooLong = true;
        }
    }
    // Only the final call flushes a last line that has no newline.
    if (last && (!lines.pending.empty() || lines.tooLong)) end();
}

namespace {

void carryOutCommandLine(std::string line, int number) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') return;
    CommandRead read;
    std::string problem;
    if (!parseCommandLine(line, read, &problem)) {
        fprintf(stderr, "input line %d: %s\n", number, problem.c_str());
    } else if (read.isPause) {
        pushPause(read.milliseconds);
    } else {
        pushUserCommand(read.command);
    }
}

// Reads commands until the input ends (the user leaves) or `stop` becomes readable (the program
// is over and nobody waits for the user any more).
void readCommands(int input, int stop) {
    CommandLines lines;
    char buffer[4096];
    for (;;) {
        pollfd watched[2] = {{input, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The stop end is checked before the input, so the end of the program wins even when input
        // is also waiting.
        if (watched[1].revents) return;
        ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A signal sent before these bytes were written is taken before they are acted on.
        takeArrivedSignals();
        if (got <= 0) break;
        splitCommandLines(lines, std::string_view(buffer, static_cast<size_t>(got)), false,
                          carryOutCommandLine);
    }
    // This flushes a last line that had no newline before the user is declared gone. An early
    // return on stop skips this and endUserInput.
    splitCommandLines(lines, {}, true, carryOutCommandLine);
    endUserInput();
}

struct PlainReader {
    std::mutex control;  // start and stop, from the program or from exit
    std::thread thread;
    int stop[2] = {-1, -1};  // a pipe: its closed writing end stops the reader
};

PlainReader& plainReader() {
    static PlainReader reader;
    return reader;
}

}  // namespace

void startPlainFrontEnd(FILE* in, FILE* out) {
    PlainReader& reader = plainReader();
    std::lock_guard<std::mutex> hold(reader.control);
    if (reader.thread.joinable()) return;
    // The atexit hook is registered only once across restarts, because a static is initialised
    // only once.
    static const bool stopsAtExit = std::atexit([] { stopPlainFrontEnd(); }) == 0;
    (void)stopsAtExit;
    // The sink is installed before the reader starts. It flushes after each event so that a driver
    // reading the other end sees the lines at once.
    setEventSink([out](const Event& event) {
        tellOnStandardError(event);
        for (const std::string& line : eventLines(event)) fprintf(out, "%s\n", line.c_str());
        fflush(out);
    });
    // If the pipe cannot be made, no thread starts and user input ends at once. The thread is then
    // not joinable, so a later call tries again.
    if (pipe2(reader.stop, O_CLOEXEC) != 0) {
        fprintf(stderr, "the commands cannot be read: %s\n", strerror(errno));
        endUserInput();
        return;
    }
    reader.thread = std::thread(readCommands, fileno(in), reader.stop[0]);
}

void stopPlainFrontEnd() {
    PlainReader& reader = plainReader();
    std::lock_guard<std::mutex> hold(reader.control);
    if (!reader.thread.joinable()) return;
    // Closing the writing end makes the reading end readable, which wakes the reader's poll. The
    // reading end is closed only after the join, so the thread never polls a closed descriptor.
    close(reader.stop[1]);
    reader.thread.join();
    close(reader.stop[0]);
    reader.stop[0] = reader.stop[1] = -1;
}

}  // namespace standin::ui
