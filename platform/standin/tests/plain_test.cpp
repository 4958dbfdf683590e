// The plain front end's input: bytes as they come cut into command lines, and the commands read.
#include "platform/standin/ui/plain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using standin::ui::CommandLines;
using standin::ui::kLongestCommandLine;
using standin::ui::splitCommandLines;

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

}  // namespace
