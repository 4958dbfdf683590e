// What a user checks: the scenarios the sweep runs (the update of an installed game, an install
// from the disc, an uninstall), each with how it is driven, what its boxes promise and how the
// next start goes after the program was cut off.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tests/sweep/machine.h"
#include "tests/sweep/run.h"

namespace sweep {

struct Verdict {
    std::vector<std::string> problems;
    void expect(bool holds, const std::string& what) {
        if (!holds) problems.push_back(what);
    }
};

// The user behind the programs, on the sweep's bench; counts every program started, by the
// sweep or by a check of its own.
struct User {
    Bench bench;
    std::string installedTemplate;  // the clean machine after a whole install
    size_t runs = 0;

    Run install(const std::string& root);
    Run uninstall(const std::string& root);
    Run update(const std::string& root);
};

struct Scenario {
    const char* name;
    Run (User::*run)(const std::string& root);
    bool fromInstalled;    // starts on the installed machine, else on the clean one
    const char8_t* done;   // a text of the completion box
    bool nextStartTidies;  // after a failed call, the next start of the same program tidies up
    // After a run that ended by itself: the box tells the truth about the machine.
    void (*checkRun)(User& user, const Run& run, const std::string& root, Verdict& verdict);
    // After a power cut just after a run that showed its completion box: the completed state.
    void (*checkCompleted)(User& user, const std::string& root, Verdict& verdict);
    // The next start after the program was cut off: its work can be done from where it stopped.
    void (*startAgain)(User& user, const std::string& root, Verdict& verdict);
};

std::span<const Scenario> scenarios();
// The scenario of that name, or null.
const Scenario* findScenario(const std::string& name);

// The machine root a scenario starts on.
std::string templateOf(const User& user, const Scenario& scenario);

// The program ended by itself with 0, without a sanitizer's report.
void expectCleanEnd(const Run& run, Verdict& verdict);

// Whether the run showed the scenario's completion box.
bool completed(const Run& run, const Scenario& scenario);

}  // namespace sweep
