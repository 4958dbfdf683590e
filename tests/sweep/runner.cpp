// Counts a scenario's calls and runs it again with a fault at each point.
#include "tests/sweep/runner.h"

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/standin/power_cut.h"

namespace sweep {
namespace {

// The result a call fails with, as a real machine gives it: a full disk for writes, sharing or
// access violations for opens, replaces and deletions, an unreadable disc for reads, no memory
// for COM and threads. Operations not named fail with the stand-in's own choice.
const std::map<std::string, std::string> kRealisticFailures = {
    {"CreateFileA", "ERROR_SHARING_VIOLATION"},
    {"fopen", "ERROR_SHARING_VIOLATION"},
    {"MoveFileExA", "ERROR_ACCESS_DENIED"},
    {"DeleteFileA", "ERROR_SHARING_VIOLATION"},
    {"CopyFileA", "ERROR_DISK_FULL"},
    {"WriteFile", "ERROR_DISK_FULL"},
    {"fwrite", "ERROR_DISK_FULL"},
    {"FlushFileBuffers", "ERROR_DISK_FULL"},
    {"ReadFile", "ERROR_CRC"},
    {"fread", "ERROR_CRC"},
    {"RemoveDirectoryA", "ERROR_SHARING_VIOLATION"},
    {"GetDiskFreeSpaceExA", "ERROR_NOT_READY"},
    {"GetVolumeInformationA", "ERROR_NOT_READY"},
    {"GetModuleFileNameA", "ERROR_INSUFFICIENT_BUFFER"},
    {"CreateThread", "ERROR_NOT_ENOUGH_MEMORY"},
    {"CoInitialize", "E_OUTOFMEMORY"},
    {"CoCreateInstance", "E_OUTOFMEMORY"},
    {"IPersistFile::Save", "0x80070070"},  // ERROR_DISK_FULL as an HRESULT
    {"RegSetValueExA", "ERROR_ACCESS_DENIED"},
    {"RegCreateKeyExA", "ERROR_ACCESS_DENIED"},
    {"RegDeleteKeyA", "ERROR_ACCESS_DENIED"},
    {"RegOpenKeyExA", "ERROR_ACCESS_DENIED"},
};

// The operations that change the disk or the registry: where a kill can leave something half done.
const std::set<std::string> kChanging = {
    "CreateFileA",        "fopen",          "fwrite",           "WriteFile",
    "FlushFileBuffers",   "MoveFileExA",    "CopyFileA",        "DeleteFileA",
    "SetFileAttributesA", "SetFileTime",    "CreateDirectoryA", "RemoveDirectoryA",
    "RegCreateKeyExA",    "RegSetValueExA", "RegDeleteKeyA",    "RegDeleteValueA",
    "IPersistFile::Save", "RegFlushKey",
};

std::string callText(const Call& call) {
    return call.operation + " " + std::to_string(call.number);
}

std::string failLine(const Point& point, const std::string&) {
    auto result = kRealisticFailures.find(point.call->operation);
    std::string code = result == kRealisticFailures.end() ? "" : " " + result->second;
    return "fail " + point.call->operation + code + " call " + std::to_string(point.call->number) +
           "\n";
}

std::string killLine(const Point& point, const std::string&) {
    return "kill " + callText(*point.call) + "\n";
}

std::string powerCutLine(const Point& point, const std::string& seed) {
    return "powercut " + (point.call ? callText(*point.call) : "exit") + " seed " + seed + "\n";
}

// The states of the disk each power cut is played in: nothing unflushed kept, everything kept,
// and seeded ones between.
const Kind kKinds[] = {
    {"fail", "--fails", false, false, false, {""}, failLine},
    {"kill", "--kills", true, false, true, {""}, killLine},
    {"powercut", "--powercuts", true, true, true, {"0", "1", "2", "3"}, powerCutLine},
};

// The stand-in's own report among what the program wrote to standard error.
std::string firstLine(const std::string& errors) {
    size_t start = errors.find("windows machine: ");
    if (start == std::string::npos)
        return "it ended with the stand-in's fault status, saying nothing";
    return errors.substr(start, errors.find('\n', start) - start);
}

std::string describe(const Point& point) {
    if (!point.call) return "exit";
    return point.call->operation + " call " + std::to_string(point.call->number);
}

// The calls of a fault-free run, in the order they were made.
std::vector<Call> countCalls(User& user, const Scenario& scenario) {
    std::string root = user.bench.work + "/count";
    copyRoot(templateOf(user, scenario), root);
    writeSettings(root, "trace\n");
    Run run = (user.*scenario.run)(root);
    Verdict verdict;
    expectCleanEnd(run, verdict);
    writeSettings(root, "");
    scenario.checkRun(user, run, root, verdict);
    if (!verdict.problems.empty()) {
        throw std::runtime_error(std::string(scenario.name) +
                                 " fails without a fault: " + verdict.problems[0]);
    }
    std::map<std::string, uint64_t> seen;
    std::vector<Call> calls;
    std::ifstream log(root + "/calls");
    for (std::string operation; std::getline(log, operation);)
        calls.push_back({operation, ++seen[operation]});
    return calls;
}

// The order of the sweep: the first and the last call of every operation, then the rest spread
// out, so that a bounded sweep reaches every operation and a sample of the others.
std::vector<Call> sweepOrder(const std::vector<Call>& calls) {
    std::map<std::string, uint64_t> last;
    for (const Call& call : calls) last[call.operation] = call.number;
    auto rank = [&](const Call& call) {
        if (call.number == 1) return 0;
        if (call.number == last[call.operation]) return 1;
        return 2;
    };
    std::vector<Call> ordered;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Call& call : calls) {
            if (rank(call) == pass) ordered.push_back(call);
        }
    }
    std::vector<Call> rest;
    for (const Call& call : calls) {
        if (rank(call) == 2) rest.push_back(call);
    }
    // Every seventh one first, then the ones between, so that any prefix is spread out.
    for (size_t offset = 0; offset < 7; ++offset) {
        for (size_t i = offset; i < rest.size(); i += 7) ordered.push_back(rest[i]);
    }
    return ordered;
}

// One run with the fault at the point, in the state the seed picks, and the checks after it.
void sweepOne(User& user, const Scenario& scenario, const Kind& kind, const Point& point,
              const std::string& seed, Figures& figures) {
    std::string root = user.bench.work + "/run";
    copyRoot(templateOf(user, scenario), root);
    writeSettings(root, kind.faultLine(point, seed));
    size_t runsBefore = user.runs;
    Run run = (user.*scenario.run)(root);
    Verdict verdict;
    bool cutOff = kind.endsTheProgram && run.signal == SIGKILL && !run.hung;
    writeSettings(root, "");
    std::string where = std::string(scenario.name) + " " + kind.name + " " + describe(point) +
                        (seed.empty() ? "" : " seed " + seed);
    if (run.exitCode == standin::kPowerCutModelFault) {
        // The machine is in a state no power cut could make: nothing to hold the program to.
        figures.runs += user.runs - runsBefore;
        figures.modelFaults.push_back(where + ": " + firstLine(run.errors));
        return;
    }
    if (cutOff) {
        // Only what the disk kept counts: the program starts again as a user would start it.
        scenario.startAgain(user, root, verdict);
    } else if (!point.call) {
        // The program ended by itself before the power failed: what its box reported holds.
        expectCleanEnd(run, verdict);
        if (completed(run, scenario)) scenario.checkCompleted(user, root, verdict);
        scenario.startAgain(user, root, verdict);
    } else {
        expectCleanEnd(run, verdict);
        scenario.checkRun(user, run, root, verdict);
        // The next start takes away what a failed run may have left.
        if (scenario.nextStartTidies) (user.*scenario.run)(root);
    }
    if (cutOff || !point.call || scenario.nextStartTidies) {
        verdict.expect(temporaryFiles(root).empty(),
                       "a temporary file is left after the next start");
    }
    figures.runs += user.runs - runsBefore;
    for (const std::string& problem : verdict.problems)
        figures.violations.push_back(where + ": " + problem);
}

}  // namespace

std::span<const Kind> kinds() { return kKinds; }

Figures sweepPoints(User& user, const Scenario& scenario, const Kind& kind, double seconds) {
    Figures figures;
    figures.scenario = scenario.name;
    figures.kind = kind.name;
    size_t runsBefore = user.runs;
    std::vector<Call> calls = countCalls(user, scenario);
    figures.runs = user.runs - runsBefore;
    std::set<std::string> operations;
    for (const Call& call : calls) operations.insert(call.operation);
    std::vector<Point> points;
    // The moment just after the program ended comes first, so that a bounded sweep takes it.
    if (kind.afterExit) points.push_back({});
    for (const Call& call : sweepOrder(calls)) {
        if (!kind.changingCallsOnly || kChanging.count(call.operation)) points.push_back({call});
    }
    figures.operations = operations.size();
    figures.points = points.size();
    figures.states = kind.seeds.size();
    double start = monotonicSeconds();
    for (const Point& point : points) {
        if (seconds > 0 && monotonicSeconds() - start > seconds) break;
        ++figures.swept;
        for (const std::string& seed : kind.seeds)
            sweepOne(user, scenario, kind, point, seed, figures);
    }
    return figures;
}

}  // namespace sweep
