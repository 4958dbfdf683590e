// The runner of the sweeps: each scenario runs once to count the Windows calls it makes, then
// once for each point (a call, or the moment just after the program ended) with a fault there of
// one kind, and the machine is checked after each run as the scenario says.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/sweep/checks.h"

namespace sweep {

struct Call {
    std::string operation;
    uint64_t number;  // 1 for the operation's first call
};

// Where a fault strikes: just before a call, or (without one) just after the program ended.
struct Point {
    std::optional<Call> call;
};

struct Kind {
    const char* name;
    const char* option;              // the command line's option that selects it
    bool changingCallsOnly;          // only the calls that change the disk or the registry
    bool afterExit;                  // also the moment just after the program ended
    bool endsTheProgram;             // the program is gone at the point, and is started again
    std::vector<std::string> seeds;  // the states each point is played in ("" for one)
    // The settings line that puts the fault at the point.
    std::string (*faultLine)(const Point& point, const std::string& seed);
};

std::span<const Kind> kinds();

struct Figures {
    std::string scenario;
    std::string kind;
    size_t operations = 0;
    size_t points = 0;
    size_t swept = 0;
    size_t states = 1;  // runs of each point swept
    size_t runs = 0;    // programs started, the checks' own runs among them
    std::vector<std::string> violations;
    // Runs where the stand-in could not play the power cut: faults of the stand-in, which leave
    // nothing to check of the program.
    std::vector<std::string> modelFaults;
};

// Sweeps the points of the scenario with faults of the kind, for at most `seconds` (0: all).
Figures sweepPoints(User& user, const Scenario& scenario, const Kind& kind, double seconds);

}  // namespace sweep
