// The plain front end's line protocol.
#include "platform/standin/ui/plain.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/standin/machine.h"

namespace standin::ui {
namespace {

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
        default: return "control";
    }
}

std::vector<std::string> dialogLines(const Event& event) {
    std::vector<std::string> lines{"dialog " + std::to_string(event.id) + " " +
                                   quoted(event.caption)};
    std::lock_guard<std::recursive_mutex> hold(desktopLock());
    Window* dialog = findWindow(event.window);
    if (!dialog) return lines;
    for (HWND handle : dialog->controls) {
        Window* control = findWindow(handle);
        if (!control) continue;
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
constexpr KeyName kKeyNames[] = {{"enter", UserCommand::KeyEnter},
                                 {"escape", UserCommand::KeyEscape},
                                 {"tab", UserCommand::KeyTab},
                                 {"space", UserCommand::KeySpace}};

}  // namespace

std::string commandLine(const UserCommand& command) {
    switch (command.kind) {
        case UserCommand::Click: return "click " + std::to_string(command.controlId);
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

bool parseCommandLine(const std::string& line, UserCommand& command, unsigned* pause,
                      std::string* problem) {
    std::istringstream words(line);
    std::string verb, argument;
    *pause = 0;
    if (!(words >> verb)) {
        *problem = "empty line";
        return false;
    }
    std::getline(words >> std::ws, argument);
    while (!argument.empty() && (argument.back() == '\r' || argument.back() == ' '))
        argument.pop_back();
    char* end = nullptr;
    if (verb == "click") {
        long id = strtol(argument.c_str(), &end, 10);
        command = UserCommand{UserCommand::Click, static_cast<int>(id), ""};
        if (!argument.empty() && *end == '\0') return true;
    } else if (verb == "key") {
        for (const KeyName& key : kKeyNames) {
            if (argument == key.name) {
                command = UserCommand{key.kind, 0, ""};
                return true;
            }
        }
    } else if (verb == "answer") {
        command = UserCommand{UserCommand::Answer, 0, argument};
        if (argument == "ok" || argument == "yes" || argument == "no") return true;
    } else if (verb == "folder") {
        if (argument == "cancel") {
            command = UserCommand{UserCommand::FolderCancel, 0, ""};
            return true;
        }
        std::string cp932;
        if (utf8ToCp932(unquoted(argument), cp932) && !cp932.empty()) {
            command = UserCommand{UserCommand::Folder, 0, cp932};
            return true;
        }
    } else if (verb == "sleep") {
        unsigned long milliseconds = strtoul(argument.c_str(), &end, 10);
        if (!argument.empty() && *end == '\0') {
            *pause = static_cast<unsigned>(milliseconds);
            return true;
        }
    }
    *problem = "cannot read \"" + line + "\"";
    return false;
}

void splitCommandLines(CommandLines& lines, std::string_view bytes, bool last,
                       const std::function<void(const std::string& line, int number)>& line) {
    auto end = [&] {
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
            lines.tooLong = true;
        }
    }
    if (last && (!lines.pending.empty() || lines.tooLong)) end();
}

namespace {

void carryOutCommandLine(std::string line, int number) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') return;
    UserCommand command;
    unsigned pause = 0;
    std::string problem;
    if (!parseCommandLine(line, command, &pause, &problem)) {
        fprintf(stderr, "input line %d: %s\n", number, problem.c_str());
    } else if (pause) {
        pushPause(pause);
    } else {
        pushUserCommand(command);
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
        if (watched[1].revents) return;
        ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        splitCommandLines(lines, std::string_view(buffer, static_cast<size_t>(got)), false,
                          carryOutCommandLine);
    }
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
    static const bool stopsAtExit = std::atexit([] { stopPlainFrontEnd(); }) == 0;
    (void)stopsAtExit;
    setEventSink([out](const Event& event) {
        tellOnStandardError(event);
        for (const std::string& line : eventLines(event)) fprintf(out, "%s\n", line.c_str());
        fflush(out);
    });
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
    close(reader.stop[1]);
    reader.thread.join();
    close(reader.stop[0]);
    reader.stop[0] = reader.stop[1] = -1;
}

}  // namespace standin::ui
