// The programs' promises on a real kernel: the part of the crash replay that runs in the guest.
// scripts/crash-replay boots a small Linux guest whose init (tests/replay/guest-init) records each
// scenario on ext4 over the `log-writes` target and replays the log to every flush, FUA and mark;
// this tool runs the scenarios through the programs' plain front end, replays the log, and checks
// each replayed disk after the journal's recovery.
//
//   replay_guest bench <work> <setup> <update>
//       the disc, the update beside its program, and the machines before each scenario
//       (<work>/clean, and <work>/installed after a whole install)
//   replay_guest run <scenario> <root> <work> [<log device>]
//       runs the scenario on the machine <root>; with a device, marks its log "done" when the
//       completion box is shown, before it is answered
//   replay_guest replay <log> <device> <start mark> <done mark> <limit> <command>...
//       writes the log onto <device> up to each point from <start mark> on (at most <limit> of
//       them, 0 for all) and runs <command> <entry> <kind> <0|1: after done> at each; one line
//       of figures at the end; exit 1 when a command found a violation
//   replay_guest check <scenario> <root> <work> <0|1: after done> [restart]
//       what the program promises of the machine after a power cut, and one line of what the
//       disk showed against the stand-in's power-cut model; with restart, the program started
//       again as a user would, and what that must leave; exit 1 on a violation
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/replay/write_log.h"
#include "tests/sweep/answers.h"
#include "tests/sweep/machine.h"
#include "tests/sweep/run.h"

namespace replay {
namespace {

namespace fs = std::filesystem;
using sweep::Rule;
using sweep::Run;

using sweep::u8text;

const std::string kInstallFailed = u8text(u8"インストールが正常に行われませんでした。");

// A scenario: which program, how its user answers, and the box that reports it done.
struct Scenario {
    std::string name;
    std::string program;  // below <work>, as bench makes it
    std::vector<Rule> rules;
    std::string done;
};

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"update", "game/update", sweep::updateAnswers(), u8text(sweep::kUpdateDone)},
        {"install", "setup", sweep::installAnswers(), u8text(sweep::kInstallDone)},
        {"uninstall", "setup", sweep::uninstallAnswers(), u8text(sweep::kUninstallDone)},
    };
    return all;
}

const Scenario& scenarioNamed(const std::string& name) {
    for (const Scenario& scenario : scenarios()) {
        if (scenario.name == name) return scenario;
    }
    throw std::runtime_error("no scenario " + name + " (update, install, uninstall)");
}

// Generous: a guest without KVM runs the programs slowly.
constexpr double kIdleSeconds = 20;
constexpr double kLimitSeconds = 300;

Run runScenario(const Scenario& scenario, const std::string& root, const std::string& work,
                const std::function<void(const std::string&)>& seen = {}) {
    return sweep::runProgram(work + "/" + scenario.program, root, scenario.rules, kIdleSeconds,
                             kLimitSeconds, seen);
}

int runCommand(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start " + command[0]);
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- What the machine holds, name by name.

enum class Held { absent, old, updated, cut };

Held heldAt(const std::string& path, const std::string& old, const std::string& updated) {
    if (!sweep::hasFile(path)) return Held::absent;
    std::string now = sweep::contentOf(path);
    if (!old.empty() && now == old) return Held::old;
    if (!updated.empty() && now == updated) return Held::updated;
    return Held::cut;
}

const char* heldName(Held held) {
    switch (held) {
        case Held::absent: return "absent";
        case Held::old: return "old";
        case Held::updated: return "new";
        case Held::cut: return "cut";
    }
    return "?";
}

// The content a scenario writes to a name (empty: it writes none) and what was there before.
std::string writtenContent(const std::string& scenario, const std::string& name) {
    if (scenario == "update") return sweep::updateContent(name);
    if (scenario == "install") return sweep::discContent(name);
    return "";
}
std::string contentBefore(const std::string& scenario, const std::string& name) {
    return scenario == "install" ? "" : sweep::discContent(name);
}

struct Verdict {
    std::vector<std::string> problems;
    void expect(bool holds, const std::string& what) {
        if (!holds) problems.push_back(what);
    }
};

// ---- The promises after a power cut at any moment, and after the completion box.

void checkPromises(const std::string& scenario, const std::string& root, bool done,
                   Verdict& verdict) {
    bool record = sweep::recordPresent(root);
    int links = sweep::shortcutCount(root);
    bool anyLeft = record || links > 0 || !sweep::temporaryFiles(root).empty();
    bool allWritten = true;
    for (const std::string& name : sweep::listedNames()) {
        std::string before = contentBefore(scenario, name), after = writtenContent(scenario, name);
        if (before.empty() && after.empty()) continue;
        Held held = heldAt(sweep::installedPath(root, name), before, after);
        anyLeft = anyLeft || held != Held::absent;
        // Every installed name holds its old file or its new one whole, never a cut one; an
        // update never takes a file away.
        verdict.expect(held != Held::cut, name + " is cut (neither old nor new)");
        if (scenario == "update" && !before.empty())
            verdict.expect(held != Held::absent, name + " is gone");
        if (!after.empty() && held != Held::updated) allWritten = false;
        if (scenario == "install" && record)
            verdict.expect(held == Held::updated, "the record is there without " + name);
    }
    if (scenario == "uninstall")
        verdict.expect(record || !anyLeft, "the record is gone while something is left");
    if (!done) return;
    if (scenario == "update") verdict.expect(allWritten, "after the box, a file is not updated");
    if (scenario == "install") {
        verdict.expect(record && allWritten, "after the box, the install is not whole");
        verdict.expect(links == 3, "after the box, " + std::to_string(links) + " of 3 links");
    }
    if (scenario == "uninstall") verdict.expect(!anyLeft, "after the box, something is left");
}

// The program started again as the sweep starts it after a power cut: the update completes;
// the install completes (after an uninstall where the setup offers none); an uninstall whose
// record is still there completes. Then the completed state must hold.
void checkRestart(const std::string& scenario, const std::string& root, const std::string& work,
                  Verdict& verdict) {
    if (scenario == "uninstall" && !sweep::recordPresent(root)) return;
    Run again = runScenario(scenarioNamed(scenario), root, work);
    if (scenario == "install" && !sweep::saw(again, u8text(sweep::kInstallDone)) &&
        !sweep::saw(again, kInstallFailed)) {
        Run removal = runScenario(scenarioNamed("uninstall"), root, work);
        verdict.expect(sweep::saw(removal, u8text(sweep::kUninstallDone)),
                       "the next uninstall did not complete");
        again = runScenario(scenarioNamed(scenario), root, work);
    }
    verdict.expect(sweep::saw(again, scenarioNamed(scenario).done),
                   "the " + scenario + " started again did not complete");
    Verdict after;
    checkPromises(scenario, root, true, after);
    for (const std::string& problem : after.problems)
        verdict.problems.push_back("started again: " + problem);
    verdict.expect(sweep::temporaryFiles(root).empty(), "started again: a temporary file is left");
}

// ---- The disk against the stand-in's power-cut model.

// Whether `now` is a state the model gives a file being written with `written`, unflushed:
// any size up to the last one, each block of 4096 bytes the bytes written or zeros (garbage
// sectors the model may also give are not expected of ext4 and told apart).
std::string dataAgainstModel(const std::string& now, const std::string& written) {
    if (now.size() > written.size()) return "longer than written";
    bool zeros = false;
    for (size_t at = 0; at < now.size(); at += 4096) {
        std::string block = now.substr(at, 4096);
        if (block == written.substr(at, block.size())) continue;
        if (block.find_first_not_of('\0') != std::string::npos)
            return "a block neither written nor zero";
        zeros = true;
    }
    if (now.empty()) return "empty";
    if (now.size() < written.size()) return zeros ? "short, zero blocks" : "short";
    return zeros ? "zero blocks" : "whole";
}

bool withinModel(const std::string& data) {
    return data.find("neither") == std::string::npos && data.find("longer") == std::string::npos;
}

// One line for the replayed state: each name's content, the temporary files' and whether the
// changes of names in the install folder are a prefix of the order the program made them (the
// model keeps a prefix of each folder's changes since its last flush).
std::string modelLine(const std::string& scenario, const std::string& root) {
    std::string line = "record=" + std::to_string(sweep::recordPresent(root)) +
                       " links=" + std::to_string(sweep::shortcutCount(root)) + " files=";
    std::string verdict = "within";
    bool pastChange = false;
    std::string firstUnchanged, cut;
    for (const std::string& name : sweep::listedNames()) {
        std::string before = contentBefore(scenario, name), after = writtenContent(scenario, name);
        bool changes = scenario == "uninstall" ? !before.empty() : !after.empty();
        if (!changes) continue;
        std::string path = sweep::installedPath(root, name);
        Held held = heldAt(path, before, after);
        line += std::string(heldName(held)).substr(0, 1);
        // A cut file is told as the model would have to make it from what was written.
        if (held == Held::cut) {
            std::string data = dataAgainstModel(sweep::contentOf(path), after);
            cut += name + ":" + data + ",";
            if (!withinModel(data)) verdict = name + " " + data;
        }
        bool changed = scenario == "uninstall" ? held == Held::absent : held == Held::updated;
        if (changed && pastChange)
            verdict = "names out of order: " + name + " changed before " + firstUnchanged;
        if (!changed && !pastChange) {
            pastChange = true;
            firstUnchanged = name;
        }
    }
    if (!cut.empty()) line += " cut=" + cut;
    line += " temporary=";
    for (const std::string& temporary : sweep::temporaryFiles(root)) {
        std::string name = temporary.substr(0, temporary.size() - 5);
        std::string data = dataAgainstModel(sweep::contentOf(sweep::installedPath(root, temporary)),
                                            writtenContent(scenario, name));
        line += name + ":" + data + ",";
        if (!withinModel(data)) verdict = temporary + " " + data;
    }
    return line + " model=" + verdict;
}

// ---- The commands.

void writeFile(const std::string& path, const std::string& content) {
    FILE* file = fopen(path.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write " + path);
    fputs(content.c_str(), file);
    fclose(file);
}

int bench(const std::string& work, const std::string& setup, const std::string& update) {
    sweep::Bench made = sweep::makeBench(work, setup, update);
    std::string installed = made.work + "/installed";
    sweep::copyRoot(made.work + "/clean", installed);
    Run run = runScenario(scenarioNamed("install"), installed, made.work);
    if (!sweep::saw(run, u8text(sweep::kInstallDone))) {
        for (const std::string& event : run.events) fprintf(stderr, "%s\n", event.c_str());
        throw std::runtime_error("the install for the installed machine failed: " + run.errors);
    }
    // The settings the runs find: room on c: and nothing else.
    writeFile(installed + "/settings", "freespace c: 100000\n");
    return 0;
}

int runOnce(const std::string& name, const std::string& root, const std::string& work,
            const std::string& device) {
    const Scenario& scenario = scenarioNamed(name);
    bool marked = false;
    Run run = runScenario(scenario, root, work, [&](const std::string& event) {
        if (device.empty() || marked || event.rfind("messagebox ", 0) != 0 ||
            event.find(scenario.done) == std::string::npos)
            return;
        marked = true;
        if (runCommand({"dmsetup", "message", device, "0", "mark", "done"}) != 0)
            throw std::runtime_error("cannot mark the log of " + device);
    });
    for (const std::string& event : run.events) printf("  %s\n", event.c_str());
    if (!sweep::saw(run, scenario.done) || run.exitCode != 0) {
        fprintf(stderr, "the %s did not complete (exit %d, signal %d): %s\n", name.c_str(),
                run.exitCode, run.signal, run.errors.c_str());
        return 1;
    }
    return 0;
}

int replayLog(const std::string& logPath, const std::string& devicePath, const std::string& start,
              const std::string& done, size_t limit, const std::vector<std::string>& command) {
    int logFd = open(logPath.c_str(), O_RDONLY);
    int deviceFd = open(devicePath.c_str(), O_WRONLY);
    if (logFd < 0 || deviceFd < 0) throw std::runtime_error("cannot open the log or the device");
    WriteLog log = readWriteLog(logFd);
    std::vector<ReplayPoint> all = replayPoints(log, start, done);
    std::vector<ReplayPoint> chosen = boundedPoints(all, limit);
    size_t written = 0, violations = 0, afterDone = 0;
    for (const ReplayPoint& point : chosen) {
        applyEntries(logFd, deviceFd, log, written, point.entry + 1);
        written = point.entry + 1;
        if (fsync(deviceFd) != 0) throw std::runtime_error("cannot sync the replay device");
        std::vector<std::string> call = command;
        call.insert(call.end(),
                    {std::to_string(point.entry), point.kind, point.afterDone ? "1" : "0"});
        int status = runCommand(call);
        if (status > 1) throw std::runtime_error("the check of a point failed to run");
        violations += static_cast<size_t>(status);
        afterDone += point.afterDone ? 1 : 0;
    }
    close(logFd);
    close(deviceFd);
    printf("entries %zu points %zu distinct %zu checked %zu after-done %zu violations %zu\n",
           log.entries.size(), all.size(), boundedPoints(all, 0).size(), chosen.size(), afterDone,
           violations);
    return violations > 0 ? 1 : 0;
}

int check(const std::string& scenario, const std::string& root, const std::string& work, bool done,
          bool restart) {
    scenarioNamed(scenario);
    // The program's settings file is the template's; the checks read the machine as it is.
    Verdict verdict;
    checkPromises(scenario, root, done, verdict);
    printf("state %s\n", modelLine(scenario, root).c_str());
    if (restart) checkRestart(scenario, root, work, verdict);
    for (const std::string& problem : verdict.problems) printf("violation: %s\n", problem.c_str());
    return verdict.problems.empty() ? 0 : 1;
}

}  // namespace
}  // namespace replay

int main(int argc, char** argv) {
    using namespace replay;
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "bench") return bench(args[1], args[2], args[3]);
        if ((args.size() == 4 || args.size() == 5) && args[0] == "run")
            return runOnce(args[1], args[2], args[3], args.size() == 5 ? args[4] : "");
        if (args.size() >= 7 && args[0] == "replay")
            return replayLog(args[1], args[2], args[3], args[4], std::stoul(args[5]),
                             std::vector<std::string>(args.begin() + 6, args.end()));
        if ((args.size() == 5 || (args.size() == 6 && args[5] == "restart")) && args[0] == "check")
            return check(args[1], args[2], args[3], args[4] == "1", args.size() == 6);
        fprintf(stderr, "usage: see the head of tests/replay/guest.cpp\n");
        return 2;
    } catch (const std::exception& error) {
        fprintf(stderr, "replay_guest: %s\n", error.what());
        return 2;
    }
}
