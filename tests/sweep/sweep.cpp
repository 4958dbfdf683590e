// The sweeps of failing calls and of kills. Each scenario (the update of an installed game, an
// install from the disc, an uninstall) runs once to count the Windows calls it makes, then once
// for each call with that call failing as a real machine can fail it (or with the program killed
// there, and started again, or the power failed there in each of several states of the disk, and
// the program started again), and after each run the machine is checked as a user would check it.
//
//   sweep --setup <program> --update <program> --work <folder> [--scenario
//   update|install|uninstall]...
//         [--fails] [--kills] [--powercuts] [--seconds <budget of each sweep>] [--report <file>]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sweep/machine.h"
#include "tests/sweep/run.h"

namespace sweep {
namespace {

std::string u8text(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The result a call fails with, as a real machine gives it: a full disk for writes, sharing or
// access violations for opens, replaces and deletions, an unreadable disc for reads, no memory
// for COM and threads. Operations not named fail with the stand-in's own choice.
const std::map<std::string, std::string> kRealisticFailures = {
    {"CreateFileA", "32"},
    {"fopen", "32"},
    {"MoveFileExA", "5"},
    {"DeleteFileA", "32"},
    {"CopyFileA", "112"},
    {"WriteFile", "112"},
    {"fwrite", "112"},
    {"FlushFileBuffers", "112"},
    {"ReadFile", "23"},
    {"fread", "23"},
    {"RemoveDirectoryA", "32"},
    {"GetDiskFreeSpaceExA", "21"},
    {"GetVolumeInformationA", "21"},
    {"GetModuleFileNameA", "122"},
    {"CreateThread", "8"},
    {"CoInitialize", "0x8007000E"},
    {"CoCreateInstance", "0x8007000E"},
    {"IPersistFile::Save", "0x80070070"},
    {"RegSetValueExA", "5"},
    {"RegCreateKeyExA", "5"},
    {"RegDeleteKeyA", "5"},
    {"RegOpenKeyExA", "5"},
};

// The operations that change the disk or the registry: where a kill can leave something half done.
const std::set<std::string> kChanging = {
    "CreateFileA",        "fopen",          "fwrite",           "WriteFile",
    "FlushFileBuffers",   "MoveFileExA",    "CopyFileA",        "DeleteFileA",
    "SetFileAttributesA", "SetFileTime",    "CreateDirectoryA", "RemoveDirectoryA",
    "RegCreateKeyExA",    "RegSetValueExA", "RegDeleteKeyA",    "RegDeleteValueA",
    "IPersistFile::Save",
};

struct Call {
    std::string operation;
    uint64_t number;  // 1 for the operation's first call
};

struct Verdict {
    std::vector<std::string> problems;
    void expect(bool holds, const std::string& what) {
        if (!holds) problems.push_back(what);
    }
};

// The states of the disk each power cut is played in: nothing unflushed kept, everything kept,
// and seeded ones between.
const std::vector<std::string> kPowerCutSeeds = {"0", "1", "2", "3"};

struct Figures {
    std::string scenario;
    std::string kind;  // "fail", "kill" or "powercut"
    size_t operations = 0;
    size_t calls = 0;
    size_t swept = 0;
    size_t states = 1;  // runs of each call swept
    size_t runs = 0;
    std::vector<std::string> violations;
};

const std::string kInstallDone = u8text(u8"インストールが完了しました。");
const std::string kInstallFailed = u8text(u8"インストールが正常に行われませんでした。");
const std::string kUninstallDone = u8text(u8"アンインストールが完了しました。");
const std::string kUninstallFailed = u8text(u8"アンインストールが正常に行われませんでした。");
const std::string kUninstallQuestion = u8text(u8"のアンインストールを開始します。");
const std::string kUpdateDone = u8text(u8"アップデートが完了しました。");
const std::string kUpdateFailed = u8text(u8"をアップデートできませんでした。");
const std::string kNotInstalled = u8text(u8"インストールがされてませんでした。");
const std::string kMakingStartMenu = u8text(u8"スタートメニューに登録しています。");

std::vector<Rule> installRules() {
    return {
        {std::regex("^dialog 106 "), "click 1000"},
        {std::regex("^dialog 109 "), "click 1015"},
        {std::regex(u8text(u8"^text 1011 \"3570M byte\"$")), "click 1012"},
        {std::regex("yesno$"), "answer yes"},
        {std::regex(" ok$"), "answer ok"},
        {std::regex(u8text(u8"^text 1000 \"インストール\"$")), "click 2"},
    };
}

std::vector<Rule> uninstallRules() {
    return {
        {std::regex("^dialog 106 "), "click 1014"},
        {std::regex("yesno$"), "answer yes"},
        {std::regex(" ok$"), "answer ok"},
        {std::regex("^state 1014 disabled$"), "click 2"},
    };
}

std::vector<Rule> updateRules() {
    return {
        {std::regex("^dialog 105 "), "click 1008"},
        {std::regex(" ok$"), "answer ok"},
    };
}

// A program that prints nothing for this long waits for a user who has nothing more to say; the
// input then ends. Generous, since a busy machine can be slow between two events.
constexpr double kIdleSeconds = 10;
constexpr double kLimitSeconds = 180;

struct Sweep {
    Bench bench;
    std::string installedTemplate;  // the clean machine after a whole install
    size_t followUps = 0;           // runs that a check made of its own

    Run install(const std::string& root) {
        return runProgram(bench.setupProgram, root, installRules(), kIdleSeconds, kLimitSeconds);
    }
    Run uninstall(const std::string& root) {
        return runProgram(bench.setupProgram, root, uninstallRules(), kIdleSeconds, kLimitSeconds);
    }
    Run update(const std::string& root) {
        return runProgram(bench.updateProgram, root, updateRules(), kIdleSeconds, kLimitSeconds);
    }

    // ---- What a user checks.

    // The program ended by itself with 0, without a sanitizer's report.
    void expectCleanEnd(const Run& run, Verdict& verdict) {
        verdict.expect(!run.hung, "the program hung");
        verdict.expect(run.signal == 0, "the program died of signal " + std::to_string(run.signal));
        verdict.expect(run.exitCode == 0, "exit code " + std::to_string(run.exitCode));
        verdict.expect(run.errors.find("Sanitizer") == std::string::npos &&
                           run.errors.find("runtime error") == std::string::npos,
                       "a sanitizer reported: " + run.errors.substr(0, 300));
    }

    bool everyFileInstalled(const std::string& root) {
        for (const std::string& name : listedNames()) {
            std::string disc = discContent(name);
            if (!disc.empty() && contentOf(installedPath(root, name)) != disc) return false;
        }
        return true;
    }

    bool nothingInstalled(const std::string& root) {
        for (const std::string& name : listedNames()) {
            if (hasFile(installedPath(root, name))) return false;
        }
        return temporaryFiles(root).empty() && !recordPresent(root) && shortcutCount(root) == 0;
    }

    void expectWholeInstall(const std::string& root, Verdict& verdict) {
        verdict.expect(everyFileInstalled(root), "a file differs from the disc's");
        verdict.expect(recordPresent(root), "no install record");
        verdict.expect(shortcutCount(root) == 3,
                       "shortcuts: " + std::to_string(shortcutCount(root)) + " of 3");
        verdict.expect(temporaryFiles(root).empty(), "a temporary file is left");
    }

    void checkInstall(const Run& run, const std::string& root, Verdict& verdict) {
        if (saw(run, kInstallDone)) {
            expectWholeInstall(root, verdict);
        } else if (saw(run, kMakingStartMenu)) {
            // A failed Start-menu step keeps the files and the record; the uninstall takes them
            // away.
            verdict.expect(saw(run, kInstallFailed), "neither the completion nor the failure box");
            verdict.expect(everyFileInstalled(root),
                           "a file differs from the disc's after the Start-menu step");
            verdict.expect(recordPresent(root), "the Start-menu step lost the record");
            verdict.expect(temporaryFiles(root).empty(), "a temporary file is left");
        } else {
            verdict.expect(saw(run, kInstallFailed), "neither the completion nor the failure box");
            verdict.expect(nothingInstalled(root),
                           "a failed install left files, the record or shortcuts");
        }
    }

    void checkUninstall(const Run& run, const std::string& root, Verdict& verdict) {
        if (!saw(run, kUninstallQuestion)) {
            // The record could not be read at the start: the setup offers no uninstall, and
            // nothing may have changed.
            verdict.expect(
                recordPresent(root) && everyFileInstalled(root) && shortcutCount(root) == 3,
                "something changed although no uninstall was offered");
        } else if (saw(run, kUninstallDone)) {
            verdict.expect(nothingInstalled(root),
                           "a completed uninstall left files, the record or shortcuts");
        } else {
            verdict.expect(saw(run, kUninstallFailed),
                           "neither the completion nor the failure box");
            expectUninstallCanFinish(root, verdict);
        }
    }

    // After an uninstall that did not complete: the record is still there and the uninstall,
    // offered again, completes; or nothing of the product is left.
    void expectUninstallCanFinish(const std::string& root, Verdict& verdict) {
        if (!recordPresent(root)) {
            verdict.expect(nothingInstalled(root),
                           "the record is gone while something of the product is left");
            return;
        }
        Run again = uninstall(root);
        ++followUps;
        verdict.expect(saw(again, kUninstallDone) && nothingInstalled(root),
                       "the uninstall offered again did not complete");
    }

    // Every updated file is whole: its old content or its new one.
    void expectUpdatedFilesWhole(const std::string& root, Verdict& verdict) {
        for (const std::string& name : listedNames()) {
            std::string now = contentOf(installedPath(root, name));
            std::string old = discContent(name);
            std::string updated = updateContent(name);
            verdict.expect(now == old || (!updated.empty() && now == updated),
                           name + " is neither old nor new");
        }
    }

    bool everyFileUpdated(const std::string& root) {
        for (const std::string& name : listedNames()) {
            std::string updated = updateContent(name);
            if (!updated.empty() && contentOf(installedPath(root, name)) != updated) return false;
        }
        return true;
    }

    void checkUpdate(const Run& run, const std::string& root, Verdict& verdict) {
        expectUpdatedFilesWhole(root, verdict);
        if (saw(run, kUpdateDone)) {
            verdict.expect(everyFileUpdated(root), "completion shown with a file not updated");
        } else if (saw(run, kNotInstalled)) {
            // The record could not be read: the update refuses and changes nothing.
            verdict.expect(everyFileInstalled(root), "a file changed although the update refused");
        } else {
            verdict.expect(saw(run, kUpdateFailed), "neither the completion box nor the warning");
        }
    }

    // ---- The next start after a kill: the scenario's work can be done from where it stopped.

    void startAgain(const std::string& scenario, const std::string& root, Verdict& verdict) {
        writeSettings(root, "");
        if (scenario == "install") {
            verdict.expect(!recordPresent(root) || everyFileInstalled(root),
                           "a record without its files");
        }
        if (scenario == "uninstall") {
            expectUninstallCanFinish(root, verdict);
        } else if (scenario == "update") {
            expectUpdatedFilesWhole(root, verdict);
            Run again = update(root);
            verdict.expect(saw(again, kUpdateDone) && everyFileUpdated(root),
                           "the next update did not complete");
        } else {
            // The install can be run again to completion; where the setup finds the product
            // installed and offers no install, the user uninstalls first.
            Run again = install(root);
            if (!saw(again, kInstallDone) && !saw(again, kInstallFailed)) {
                Run removal = uninstall(root);
                verdict.expect(saw(removal, kUninstallDone), "the next uninstall did not complete");
                again = install(root);
            }
            verdict.expect(saw(again, kInstallDone), "the next install did not complete");
            expectWholeInstall(root, verdict);
        }
        verdict.expect(temporaryFiles(root).empty(),
                       "a temporary file is left after the next start");
    }

    Run runScenario(const std::string& scenario, const std::string& root) {
        if (scenario == "install") return install(root);
        if (scenario == "uninstall") return uninstall(root);
        return update(root);
    }

    const std::string& templateOf(const std::string& scenario) {
        static const std::string clean = bench.work + "/clean";
        return scenario == "install" ? clean : installedTemplate;
    }

    void checkScenario(const std::string& scenario, const Run& run, const std::string& root,
                       Verdict& verdict) {
        writeSettings(root, "");
        if (scenario == "install") checkInstall(run, root, verdict);
        if (scenario == "uninstall") checkUninstall(run, root, verdict);
        if (scenario == "update") checkUpdate(run, root, verdict);
    }

    // The calls of a fault-free run, in the order they were made.
    std::vector<Call> countCalls(const std::string& scenario) {
        std::string root = bench.work + "/count";
        copyRoot(templateOf(scenario), root);
        writeSettings(root, "trace\n");
        Run run = runScenario(scenario, root);
        Verdict verdict;
        expectCleanEnd(run, verdict);
        checkScenario(scenario, run, root, verdict);
        if (!verdict.problems.empty()) {
            throw std::runtime_error(scenario + " fails without a fault: " + verdict.problems[0]);
        }
        std::map<std::string, uint64_t> seen;
        std::vector<Call> calls;
        std::ifstream log(root + "/calls");
        for (std::string operation; std::getline(log, operation);)
            calls.push_back({operation, ++seen[operation]});
        return calls;
    }

    // The order of the sweep: the first and the last call of every operation, then the rest
    // spread out, so that a bounded sweep reaches every operation and a sample of the others.
    static std::vector<Call> sweepOrder(std::vector<Call> calls) {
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

    // The fault line of one run: the call fails, the program is killed there, or the power fails
    // there (or just after the program ended) with the disk in the state the seed picks.
    static std::string faultLine(const std::string& kind, const Call& call,
                                 const std::string& seed) {
        std::string number = std::to_string(call.number);
        if (kind == "kill") return "kill " + call.operation + " " + number + "\n";
        if (kind == "powercut") {
            std::string at = call.operation == "exit" ? "exit" : call.operation + " " + number;
            return "powercut " + at + " seed " + seed + "\n";
        }
        auto result = kRealisticFailures.find(call.operation);
        std::string code = result == kRealisticFailures.end() ? "" : " " + result->second;
        return "fail " + call.operation + code + " call " + number + "\n";
    }

    Figures sweepCalls(const std::string& scenario, const std::string& kind, double seconds) {
        Figures figures;
        figures.scenario = scenario;
        figures.kind = kind;
        std::vector<Call> calls = countCalls(scenario);
        std::set<std::string> operations;
        for (const Call& call : calls) operations.insert(call.operation);
        std::vector<Call> targets;
        // The moment just after the program ended comes first, so that a bounded sweep takes it.
        if (kind == "powercut") targets.push_back({"exit", 1});
        for (const Call& call : sweepOrder(calls)) {
            if (kind == "fail" || kChanging.count(call.operation)) targets.push_back(call);
        }
        std::vector<std::string> seeds =
            kind == "powercut" ? kPowerCutSeeds : std::vector<std::string>{""};
        figures.operations = operations.size();
        figures.calls = targets.size();
        figures.states = seeds.size();
        figures.runs = 1;
        double start = monotonicSeconds();
        std::string root = bench.work + "/run";
        for (const Call& call : targets) {
            if (seconds > 0 && monotonicSeconds() - start > seconds) break;
            ++figures.swept;
            for (const std::string& seed : seeds) {
                sweepOne(scenario, kind, call, seed, root, figures);
            }
        }
        return figures;
    }

    void sweepOne(const std::string& scenario, const std::string& kind, const Call& call,
                  const std::string& seed, const std::string& root, Figures& figures) {
        copyRoot(templateOf(scenario), root);
        writeSettings(root, faultLine(kind, call, seed));
        Run run = runScenario(scenario, root);
        ++figures.runs;
        Verdict verdict;
        bool cutOff = kind != "fail" && run.signal == 9 && !run.hung;
        if (cutOff || (call.operation == "exit" && kind == "powercut")) {
            // After the power came back only what the disk kept counts: the program starts
            // again as a user would start it.
            if (!cutOff) expectCleanEnd(run, verdict);
            startAgain(scenario, root, verdict);
            ++figures.runs;
        } else {
            expectCleanEnd(run, verdict);
            checkScenario(scenario, run, root, verdict);
            if (scenario == "update") {
                // The next start takes away what a failed run may have left.
                update(root);
                ++figures.runs;
                verdict.expect(temporaryFiles(root).empty(),
                               "a temporary file is left after the next start");
            }
        }
        figures.runs += std::exchange(followUps, 0);
        std::string where = call.operation == "exit"
                                ? std::string("exit")
                                : call.operation + " call " + std::to_string(call.number);
        std::string state = seed.empty() ? "" : " seed " + seed;
        for (const std::string& problem : verdict.problems) {
            figures.violations.push_back(scenario + " " + kind + " " + where + state + ": " +
                                         problem);
        }
    }
};

std::string argumentAfter(int& i, int argc, char** argv) {
    if (i + 1 >= argc) throw std::runtime_error(std::string(argv[i]) + " needs a value");
    return argv[++i];
}

void report(const std::vector<Figures>& all, const std::string& path, double seconds) {
    std::ostringstream text;
    text << "| scenario | sweep | operations | calls | calls swept | states | runs | violations "
            "|\n";
    text << "|---|---|---|---|---|---|---|---|\n";
    for (const Figures& figures : all) {
        text << "| " << figures.scenario << " | " << figures.kind << " | " << figures.operations
             << " | " << figures.calls << " | " << figures.swept << " | " << figures.states << " | "
             << figures.runs << " | " << figures.violations.size() << " |\n";
    }
    for (const Figures& figures : all) {
        for (const std::string& violation : figures.violations) text << "\n- " << violation;
    }
    fputs(text.str().c_str(), stdout);
    if (path.empty()) return;
    std::ofstream file(path);
    file << (seconds > 0
                 ? "Bounded sweep, " + std::to_string(static_cast<int>(seconds)) + " s a sweep.\n\n"
                 : "Whole sweep.\n\n")
         << text.str() << "\n";
}

}  // namespace
}  // namespace sweep

int main(int argc, char** argv) {
    using namespace sweep;
    std::string setup, update, work, reportPath;
    std::vector<std::string> scenarios;
    bool fails = false, kills = false, powerCuts = false;
    double seconds = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string option = argv[i];
            if (option == "--setup")
                setup = argumentAfter(i, argc, argv);
            else if (option == "--update")
                update = argumentAfter(i, argc, argv);
            else if (option == "--work")
                work = argumentAfter(i, argc, argv);
            else if (option == "--scenario")
                scenarios.push_back(argumentAfter(i, argc, argv));
            else if (option == "--report")
                reportPath = argumentAfter(i, argc, argv);
            else if (option == "--seconds")
                seconds = std::stod(argumentAfter(i, argc, argv));
            else if (option == "--fails")
                fails = true;
            else if (option == "--kills")
                kills = true;
            else if (option == "--powercuts")
                powerCuts = true;
            else
                throw std::runtime_error("unknown option " + option);
        }
        if (setup.empty() || update.empty() || work.empty())
            throw std::runtime_error("--setup, --update and --work are needed");
        if (scenarios.empty()) scenarios = {"update", "install", "uninstall"};
        if (!fails && !kills && !powerCuts) fails = kills = powerCuts = true;

        Sweep sweep{makeBench(work, setup, update), "", 0};
        sweep.installedTemplate = sweep.bench.work + "/installed";
        copyRoot(sweep.bench.work + "/clean", sweep.installedTemplate);
        Run made = sweep.install(sweep.installedTemplate);
        if (!saw(made, kInstallDone)) {
            for (const std::string& event : made.events) fprintf(stderr, "%s\n", event.c_str());
            throw std::runtime_error("the install for the installed machine failed: " +
                                     made.errors);
        }

        std::vector<Figures> all;
        for (const std::string& scenario : scenarios) {
            if (fails) all.push_back(sweep.sweepCalls(scenario, "fail", seconds));
            if (kills) all.push_back(sweep.sweepCalls(scenario, "kill", seconds));
            if (powerCuts) all.push_back(sweep.sweepCalls(scenario, "powercut", seconds));
        }
        report(all, reportPath, seconds);
        for (const Figures& figures : all) {
            if (!figures.violations.empty()) return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        fprintf(stderr, "sweep: %s\n", error.what());
        return 2;
    }
}
