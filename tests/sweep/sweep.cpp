// The sweeps of failing calls, of kills and of power cuts over the programs' scenarios. Each
// scenario runs once to count the Windows calls it makes, then once for each call with that call
// failing as a real machine can fail it (or with the program killed there and started again, or
// the power failed there in each of several states of the disk and the program started again),
// and after each run the machine is checked as a user would check it (checks.cpp).
//
//   sweep --setup <program> --update <program> --work <folder>
//         [--scenario update|install|uninstall]... [--fails] [--kills] [--powercuts]
//         [--seconds <budget of each sweep>] [--report <file>]
//
// Exit code 0: no violation; 1: violations of the programs or faults of the stand-in's power cut,
// listed apart; 2: the sweep could not run.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/sweep/checks.h"
#include "tests/sweep/runner.h"

namespace sweep {
namespace {

struct Options {
    std::string setup, update, work, reportPath;
    std::vector<const Scenario*> scenarios;
    std::vector<const Kind*> kinds;
    double seconds = 0;
};

std::string argumentAfter(int& i, int argc, char** argv) {
    if (i + 1 >= argc) throw std::runtime_error(std::string(argv[i]) + " needs a value");
    return argv[++i];
}

std::string scenarioNames() {
    std::string names;
    for (const Scenario& scenario : scenarios()) names += std::string(" ") + scenario.name;
    return names;
}

const Kind* kindOfOption(const std::string& option) {
    for (const Kind& kind : kinds()) {
        if (option == kind.option) return &kind;
    }
    return nullptr;
}

Options readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--setup") {
            options.setup = argumentAfter(i, argc, argv);
        } else if (option == "--update") {
            options.update = argumentAfter(i, argc, argv);
        } else if (option == "--work") {
            options.work = argumentAfter(i, argc, argv);
        } else if (option == "--scenario") {
            std::string name = argumentAfter(i, argc, argv);
            const Scenario* scenario = findScenario(name);
            if (!scenario) {
                throw std::runtime_error("unknown scenario \"" + name +
                                         "\" (known:" + scenarioNames() + ")");
            }
            options.scenarios.push_back(scenario);
        } else if (option == "--report") {
            options.reportPath = argumentAfter(i, argc, argv);
        } else if (option == "--seconds") {
            options.seconds = std::stod(argumentAfter(i, argc, argv));
        } else if (const Kind* kind = kindOfOption(option)) {
            options.kinds.push_back(kind);
        } else {
            throw std::runtime_error("unknown option " + option);
        }
    }
    if (options.setup.empty() || options.update.empty() || options.work.empty())
        throw std::runtime_error("--setup, --update and --work are needed");
    if (options.scenarios.empty()) {
        for (const Scenario& scenario : scenarios()) options.scenarios.push_back(&scenario);
    }
    if (options.kinds.empty()) {
        for (const Kind& kind : kinds()) options.kinds.push_back(&kind);
    }
    return options;
}

// The user on a new bench, with the installed machine made by a whole install.
User prepareUser(const Options& options) {
    User user{makeBench(options.work, options.setup, options.update), "", 0};
    user.installedTemplate = user.bench.work + "/installed";
    copyRoot(user.bench.work + "/clean", user.installedTemplate);
    Run made = user.install(user.installedTemplate);
    if (!completed(made, *findScenario("install"))) {
        for (const std::string& event : made.events) fprintf(stderr, "%s\n", event.c_str());
        throw std::runtime_error("the install for the installed machine failed: " + made.errors);
    }
    return user;
}

void report(const std::vector<Figures>& all, const std::string& path, double seconds) {
    std::ostringstream text;
    text << "| scenario | sweep | operations | points | points swept | states | runs | violations "
            "| stand-in faults |\n";
    text << "|---|---|---|---|---|---|---|---|---|\n";
    for (const Figures& figures : all) {
        text << "| " << figures.scenario << " | " << figures.kind << " | " << figures.operations
             << " | " << figures.points << " | " << figures.swept << " | " << figures.states
             << " | " << figures.runs << " | " << figures.violations.size() << " | "
             << figures.modelFaults.size() << " |\n";
    }
    for (const Figures& figures : all) {
        for (const std::string& violation : figures.violations) text << "\n- " << violation;
        for (const std::string& fault : figures.modelFaults)
            text << "\n- stand-in fault, " << fault;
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
    try {
        Options options = readOptions(argc, argv);
        User user = prepareUser(options);
        std::vector<Figures> all;
        for (const Scenario* scenario : options.scenarios) {
            for (const Kind* kind : options.kinds)
                all.push_back(sweepPoints(user, *scenario, *kind, options.seconds));
        }
        report(all, options.reportPath, options.seconds);
        for (const Figures& figures : all) {
            if (!figures.violations.empty() || !figures.modelFaults.empty()) return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        fprintf(stderr, "sweep: %s\n", error.what());
        return 2;
    }
}
