// Runs a program as a coprocess and answers its events.
#include "tests/sweep/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sweep {
namespace {

double secondsSince(double start) { return monotonicSeconds() - start; }

// Setting the descriptor to -1 makes a second call harmless and lets the `input >= 0` tests see
// that the program's input has ended.
void closeOnce(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The answer to one event line, if a rule has one; the end of input is the empty text.
const Rule* ruleFor(const std::vector<Rule>& rules, const std::string& line) {
    // The first rule that matches anywhere in the line wins, so the order of the rules decides
    // between overlapping patterns.
    for (const Rule& rule : rules) {
        if (std::regex_search(line, rule.pattern)) return &rule;
    }
    return nullptr;
}

}  // namespace

Run runProgram(const std::string& program, const std::string& root, const std::vector<Rule>& rules,
               double idleSeconds, double limitSeconds,
               const std::function<void(const std::string&)>& seen) {
    Run run;
    std::string errorsPath = root + "/stderr";
    int toChild[2], fromChild[2];
    // With O_CLOEXEC the program inherits only the ends dup2 puts on 0 and 1, so no copy of the
    // input's write end stays open in it and closing `input` reaches it as end of input.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        run.errors = "cannot make a pipe";
        return run;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        run.errors = "cannot make a pipe";
        return run;
    }
    pid_t child = fork();
    if (child < 0) {
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
        run.errors = "cannot start " + program;
        return run;
    }
    if (child == 0) {
        // Standard error goes to a file in the machine root, read back after the program ends.
        int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        if (errors >= 0) dup2(errors, 2);
        setenv("WINDOWS_ROOT", root.c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    int input = toChild[1];
    int output = fromChild[0];
    // With SIGPIPE ignored, writing to a program that closed its input fails and closes `input`
    // instead of ending the sweep.
    signal(SIGPIPE, SIG_IGN);

    double start = monotonicSeconds();
    double lastEvent = start;
    std::string pending;
    char buffer[4096];
    while (true) {
        if (secondsSince(start) > limitSeconds) {
            kill(child, SIGKILL);
            run.hung = true;
            break;
        }
        pollfd ready = {output, POLLIN, 0};
        // The 50 ms wait lets the time limit and the idle check run while the program is silent.
        int polled = poll(&ready, 1, 50);
        if (polled == 0) {
            if (input >= 0 && secondsSince(lastEvent) > idleSeconds) closeOnce(input);
            continue;
        }
        ssize_t got = read(output, buffer, sizeof buffer);
        // End of output (every writer gone) or an error ends the loop.
        if (got <= 0) break;
        pending.append(buffer, static_cast<size_t>(got));
        // Only whole lines become events: "a\nb" gives "a" and keeps "b" until its newline comes.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            run.events.push_back(line);
            if (seen) seen(line);
            lastEvent = monotonicSeconds();
            const Rule* rule = ruleFor(rules, line);
            // Once input has ended, events are still recorded but no longer answered.
            if (!rule || input < 0) continue;
            if (rule->command.empty()) {
                closeOnce(input);
                continue;
            }
            std::string command = rule->command + "\n";
            if (write(input, command.data(), command.size()) !=
                static_cast<ssize_t>(command.size())) {
                closeOnce(input);
            }
        }
    }
    closeOnce(input);
    close(output);
    int status = 0;
    // After SIGKILL the status is signalled, so `signal` is 9 and `exitCode` stays -1.
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    std::ifstream errors(errorsPath);
    std::stringstream text;
    text << errors.rdbuf();
    run.errors = text.str();
    return run;
}

double monotonicSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 3 s and 500000000 ns give 3.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A plain substring test, not a pattern.
bool saw(const Run& run, const std::string& text) {
    for (const std::string& event : run.events) {
        if (event.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace sweep
