// One run of a program on a machine root, driven through its plain front end by rules that
// answer each event line as it comes, as a script with a pipe would.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace sweep {

// An event that matches `pattern` is answered with `command`; an empty command ends the input
// (the user walks away, and the program's front end closes what is still open).
struct Rule {
    std::regex pattern;
    std::string command;
};

struct Run {
    std::vector<std::string> events;
    std::string errors;  // what the program wrote to standard error
    int exitCode = -1;   // when it ended by itself
    int signal = 0;      // when a signal ended it
    bool hung = false;   // killed after the time limit
};

// Runs `program` with WINDOWS_ROOT set to `root`. Input ends once `idleSeconds` pass without an
// event; the program is killed after `limitSeconds`. `seen`, when given, is told each event line
// before it is answered.
Run runProgram(const std::string& program, const std::string& root, const std::vector<Rule>& rules,
               double idleSeconds, double limitSeconds,
               const std::function<void(const std::string&)>& seen = {});

// Seconds of a clock that only goes forward (the standard one cannot be included where texts are
// code page 932).
double monotonicSeconds();

// Whether an event of the run contains `text`.
bool saw(const Run& run, const std::string& text);

}  // namespace sweep
