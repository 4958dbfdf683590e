// The plain front end's input: bytes as they come cut into command lines, and the commands read.
#include "platform/standin/ui/plain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using standin::ui::commandLine;
using standin::ui::CommandLines;
using standin::ui::kLongestCommandLine;
using standin::ui::parseCommandLine;
using standin::ui::splitCommandLines;
using standin::ui::UserCommand;

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;  // as successive reads give them; the input ends after them
    std::vector<std::string> lines;   // "<number>:<line>"
};

std::vector<std::string> split(const std::vector<std::string>& chunks) {
    CommandLines lines;
    std::vector<std::string> got;
    auto take = [&](const std::string& line, int number) {
        got.push_back(std::to_string(number) + ":" + line);
    };
    for (const std::string& chunk : chunks) splitCommandLines(lines, chunk, false, take);
    splitCommandLines(lines, {}, true, take);
    return got;
}

TEST(PlainInput, LinesAreWholeHoweverTheReadsCutThem) {
    const std::string longest(kLongestCommandLine, 'x');
    const SplitCase cases[] = {
        {"nothing", {}, {}},
        {"one line", {"click 1\n"}, {"1:click 1"}},
        {"a line across reads",
         {"cli", "ck 1", "0\nkey ", "enter\n"},
         {"1:click 10", "2:key enter"}},
        {"the last line unended", {"click 1\nanswer ok"}, {"1:click 1", "2:answer ok"}},
        {"empty lines keep their numbers", {"\n\nclick 2\n"}, {"1:", "2:", "3:click 2"}},
        {"a carriage return stays for the reader", {"key enter\r\n"}, {"1:key enter\r"}},
        {"the longest line", {longest + "\n"}, {"1:" + longest}},
        // A longer line is dropped whole: no piece of it becomes a command of its own.
        {"a line too long", {longest, "click 1\nclick 2\n"}, {"2:click 2"}},
        {"a line too long at the end", {longest + "click 1"}, {}},
    };
    for (const SplitCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(split(row.chunks), row.lines);
    }
}

struct CommandCase {
    const char* line;  // UTF-8
    bool read;
    UserCommand::Kind kind;
    int controlId;
    const char* text;  // code page 932
    unsigned pause;
};

TEST(PlainInput, CommandsAreReadOrRefusedWithAReason) {
    const CommandCase cases[] = {
        {"click 1008", true, UserCommand::Click, 1008, "", 0},
        {"key enter", true, UserCommand::KeyEnter, 0, "", 0},
        {"key escape", true, UserCommand::KeyEscape, 0, "", 0},
        {"answer yes", true, UserCommand::Answer, 0, "yes", 0},
        {"folder cancel", true, UserCommand::FolderCancel, 0, "", 0},
        {"folder c:\\Game", true, UserCommand::Folder, 0, "c:\\Game", 0},
        // A quoted path escapes its backslashes; the protocol is UTF-8 and the command carries the
        // path in code page 932 (83 5C is ソ).
        {reinterpret_cast<const char*>(u8"folder \"d:\\\\ソフト\""), true, UserCommand::Folder, 0,
         "d:\\ソフト", 0},
        {"sleep 250", true, UserCommand::Click, 0, "", 250},
        {"click", false, UserCommand::Click, 0, "", 0},
        {"click 12x", false, UserCommand::Click, 0, "", 0},
        {"key f1", false, UserCommand::Click, 0, "", 0},
        {"answer maybe", false, UserCommand::Click, 0, "", 0},
        {"sleep soon", false, UserCommand::Click, 0, "", 0},
        // A folder command names a folder: an empty quoted path is none.
        {"folder \"\"", false, UserCommand::Click, 0, "", 0},
        {"folder", false, UserCommand::Click, 0, "", 0},
    };
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(row.line);
        UserCommand command;
        unsigned pause = 99;
        std::string problem;
        ASSERT_EQ(parseCommandLine(row.line, command, &pause, &problem), row.read);
        if (!row.read) {
            EXPECT_NE(problem, "");
            continue;
        }
        EXPECT_EQ(pause, row.pause);
        if (row.pause) continue;
        EXPECT_EQ(command.kind, row.kind);
        EXPECT_EQ(command.controlId, row.controlId);
        EXPECT_EQ(command.text, row.text);
        // The line by which a message names the command reads back as the same command.
        UserCommand named;
        ASSERT_TRUE(parseCommandLine(commandLine(command), named, &pause, &problem))
            << commandLine(command);
        EXPECT_EQ(named.kind, command.kind);
        EXPECT_EQ(named.controlId, command.controlId);
        EXPECT_EQ(named.text, command.text);
    }
}

}  // namespace
