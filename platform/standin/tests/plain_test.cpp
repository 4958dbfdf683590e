// The plain front end's input: bytes as they come cut into command lines, and the commands read.
#include "platform/standin/ui/plain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using standin::ui::commandLine;
using standin::ui::CommandLines;
using standin::ui::CommandRead;
using standin::ui::kLongestCommandLine;
using standin::ui::parseCommandLine;
using standin::ui::shownInput;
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
    std::string line;  // UTF-8, or bytes that are not
    bool read;
    UserCommand::Kind kind;
    int controlId;
    const char* text;  // code page 932
    bool isPause;
    unsigned pause;
    const char* problem;  // what standard error is told of a refused line; null: any reason
};

TEST(PlainInput, CommandsAreReadOrRefusedWithAReason) {
    using namespace std::string_literals;
    const CommandCase cases[] = {
        {"click 1008", true, UserCommand::Click, 1008, "", false, 0, nullptr},
        {"click 0", true, UserCommand::Click, 0, "", false, 0, nullptr},
        {"click 65535", true, UserCommand::Click, 65535, "", false, 0, nullptr},
        {"key enter", true, UserCommand::KeyEnter, 0, "", false, 0, nullptr},
        {"key escape", true, UserCommand::KeyEscape, 0, "", false, 0, nullptr},
        {"answer yes", true, UserCommand::Answer, 0, "yes", false, 0, nullptr},
        {"folder cancel", true, UserCommand::FolderCancel, 0, "", false, 0, nullptr},
        {"folder c:\\Game", true, UserCommand::Folder, 0, "c:\\Game", false, 0, nullptr},
        // A quoted path escapes its backslashes; the protocol is UTF-8 and the command carries the
        // path in code page 932 (83 5C is ソ).
        {reinterpret_cast<const char*>(u8"folder \"d:\\\\ソフト\""), true, UserCommand::Folder, 0,
         "d:\\ソフト", false, 0, nullptr},
        {"sleep 250", true, UserCommand::Click, 0, "", true, 250, nullptr},
        // A pause of nothing is still a pause, never a command of its own.
        {"sleep 0", true, UserCommand::Click, 0, "", true, 0, nullptr},
        {"sleep 60000", true, UserCommand::Click, 0, "", true, 60000, nullptr},
        {"click", false, UserCommand::Click, 0, "", false, 0,
         "click takes a whole number from 0 to 65535 (a control's ID), and none was given"},
        {"click 12x", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"click -1", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"click 65536", false, UserCommand::Click, 0, "", false, 0, nullptr},
        // 2^32 + 1008: read into 32 bits, it would press control 1008.
        {"click 4294968304", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"key f1", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"answer maybe", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"sleep soon", false, UserCommand::Click, 0, "", false, 0, nullptr},
        // Read as unsigned, -5 was a pause of about 49 days.
        {"sleep -5", false, UserCommand::Click, 0, "", false, 0,
         "sleep takes a whole number from 0 to 60000 (milliseconds), not \"-5\""},
        {"sleep 60001", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"sleep 99999999999", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"sleep 18446744073709551617", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"sleep +5", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"sleep 1.5", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"sleep", false, UserCommand::Click, 0, "", false, 0,
         "sleep takes a whole number from 0 to 60000 (milliseconds), and none was given"},
        // A folder command names a folder: an empty quoted path is none.
        {"folder \"\"", false, UserCommand::Click, 0, "", false, 0, nullptr},
        {"folder", false, UserCommand::Click, 0, "", false, 0, nullptr},
        // A NUL refuses the whole line: cut there, the path would name another folder.
        {"folder c:\\Game\0s\\x"s, false, UserCommand::Click, 0, "", false, 0,
         "a NUL byte in \"folder c:\\\\Game\\x00s\\\\x\"; the line is not carried out"},
        {"click 1012\0junk"s, false, UserCommand::Click, 0, "", false, 0, nullptr},
        // No Windows name holds a control character; the message shows it escaped.
        {"folder c:\\G\x1b[2Jame", false, UserCommand::Click, 0, "", false, 0,
         "cannot read \"folder c:\\\\G\\x1B[2Jame\""},
        // Bytes that are no UTF-8 are shown escaped, never as they came.
        {"clik \xff 1000", false, UserCommand::Click, 0, "", false, 0,
         "cannot read \"clik \\xFF 1000\""},
        {"folder \xe3\x82", false, UserCommand::Click, 0, "", false, 0,
         "cannot read \"folder \\xE3\\x82\""},
    };
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(shownInput(row.line));
        CommandRead read;
        read.milliseconds = 99;
        std::string problem;
        bool wasRead = parseCommandLine(row.line, read, &problem);
        EXPECT_EQ(wasRead, row.read);
        if (wasRead != row.read) continue;
        if (!row.read) {
            EXPECT_NE(problem, "");
            if (row.problem) {
                EXPECT_EQ(problem, row.problem);
            }
            continue;
        }
        EXPECT_EQ(read.isPause, row.isPause);
        if (row.isPause) {
            EXPECT_EQ(read.milliseconds, row.pause);
            continue;
        }
        const UserCommand& command = read.command;
        EXPECT_EQ(command.kind, row.kind);
        EXPECT_EQ(command.controlId, row.controlId);
        EXPECT_EQ(command.text, row.text);
        // The line by which a message names the command reads back as the same command.
        CommandRead named;
        ASSERT_TRUE(parseCommandLine(commandLine(command), named, &problem))
            << commandLine(command);
        EXPECT_EQ(named.command.kind, command.kind);
        EXPECT_EQ(named.command.controlId, command.controlId);
        EXPECT_EQ(named.command.text, command.text);
    }
}

// What a message shows of the input: UTF-8 as it is, everything else escaped, so that a message
// on standard error is UTF-8 throughout and moves no terminal.
TEST(PlainInput, InputIsShownWithoutRawBytes) {
    const struct {
        std::string line;
        const char* shown;  // UTF-8
    } cases[] = {
        {"click 1000", "\"click 1000\""},
        {reinterpret_cast<const char*>(u8"folder d:\\ソフト"),
         reinterpret_cast<const char*>(u8"\"folder d:\\\\ソフト\"")},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
        {"\x1b[2J", "\"\\x1B[2J\""},
        {"\x7f", "\"\\x7F\""},
        // A stray continuation byte, a sequence cut short, an overlong '/', a surrogate, a code
        // point past U+10FFFF, and a four-byte character that is whole.
        {"\x80", "\"\\x80\""},
        {"\xe3\x82", "\"\\xE3\\x82\""},
        {"\xc0\xaf", "\"\\xC0\\xAF\""},
        {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},
        {"\xf4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(shownInput(row.line), row.shown);
    }
}

}  // namespace
