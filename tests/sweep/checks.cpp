// The scenarios and what a user checks after each run of them.
#include "tests/sweep/checks.h"

#include <string>

#include "tests/sweep/answers.h"

namespace sweep {
namespace {

const std::string kInstallFailed = u8text(u8"インストールが正常に行われませんでした。");
const std::string kUninstallFailed = u8text(u8"アンインストールが正常に行われませんでした。");
const std::string kUninstallQuestion = u8text(u8"のアンインストールを開始します。");
const std::string kUpdateFailed = u8text(u8"をアップデートできませんでした。");
const std::string kNotInstalled = u8text(u8"インストールがされてませんでした。");
const std::string kMakingStartMenu = u8text(u8"スタートメニューに登録しています。");

// A program that prints nothing for this long waits for a user who has nothing more to say; the
// input then ends. Generous, since a busy machine can be slow between two events.
constexpr double kIdleSeconds = 10;
constexpr double kLimitSeconds = 180;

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

// What a completed install promises: every file whole, the record, and every Start-menu entry a
// shell link to its file.
void expectWholeInstall(User&, const std::string& root, Verdict& verdict) {
    verdict.expect(everyFileInstalled(root), "a file differs from the disc's");
    verdict.expect(recordPresent(root), "no install record");
    for (const std::string& broken : brokenShortcuts(root)) verdict.expect(false, broken);
    verdict.expect(temporaryFiles(root).empty(), "a temporary file is left");
}

void expectNothingInstalled(User&, const std::string& root, Verdict& verdict) {
    verdict.expect(nothingInstalled(root),
                   "a completed uninstall left files, the record or shortcuts");
}

void checkInstall(User& user, const Run& run, const std::string& root, Verdict& verdict) {
    if (saw(run, u8text(kInstallDone))) {
        expectWholeInstall(user, root, verdict);
    } else if (saw(run, kMakingStartMenu)) {
        // A failed Start-menu step keeps the files and the record; the uninstall takes them away.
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

// After an uninstall that did not complete: the record is still there and the uninstall,
// offered again, completes; or nothing of the product is left.
void expectUninstallCanFinish(User& user, const std::string& root, Verdict& verdict) {
    if (!recordPresent(root)) {
        verdict.expect(nothingInstalled(root),
                       "the record is gone while something of the product is left");
        return;
    }
    Run again = user.uninstall(root);
    verdict.expect(saw(again, u8text(kUninstallDone)) && nothingInstalled(root),
                   "the uninstall offered again did not complete");
}

void checkUninstall(User& user, const Run& run, const std::string& root, Verdict& verdict) {
    if (!saw(run, kUninstallQuestion)) {
        // The record could not be read at the start: the setup offers no uninstall, and nothing
        // may have changed.
        verdict.expect(recordPresent(root) && everyFileInstalled(root) && shortcutCount(root) == 3,
                       "something changed although no uninstall was offered");
    } else if (saw(run, u8text(kUninstallDone))) {
        expectNothingInstalled(user, root, verdict);
    } else {
        verdict.expect(saw(run, kUninstallFailed), "neither the completion nor the failure box");
        expectUninstallCanFinish(user, root, verdict);
    }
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

// What a completed update promises: every file of the update in place with the update's times.
void expectEveryFileUpdated(User& user, const std::string& root, Verdict& verdict) {
    for (const std::string& name : listedNames()) {
        std::string updated = updateContent(name);
        if (updated.empty()) continue;
        verdict.expect(contentOf(installedPath(root, name)) == updated, name + " is not updated");
        verdict.expect(hasUpdateTimes(user.bench, root, name), name + " lacks the update's times");
    }
}

void checkUpdate(User& user, const Run& run, const std::string& root, Verdict& verdict) {
    expectUpdatedFilesWhole(root, verdict);
    if (saw(run, u8text(kUpdateDone))) {
        expectEveryFileUpdated(user, root, verdict);
    } else if (saw(run, kNotInstalled)) {
        // The record could not be read: the update refuses and changes nothing.
        verdict.expect(everyFileInstalled(root), "a file changed although the update refused");
    } else {
        verdict.expect(saw(run, kUpdateFailed), "neither the completion box nor the warning");
    }
}

// ---- The next start after the program was cut off.

void startUpdateAgain(User& user, const std::string& root, Verdict& verdict) {
    expectUpdatedFilesWhole(root, verdict);
    Run again = user.update(root);
    verdict.expect(saw(again, u8text(kUpdateDone)) && everyFileUpdated(root),
                   "the next update did not complete");
}

// The install can be run again to completion; where the setup finds the product installed and
// offers no install, the user uninstalls first. Shortcuts that a cut before the completion box
// took are not held against the install: the uninstall takes whatever entries are there.
void startInstallAgain(User& user, const std::string& root, Verdict& verdict) {
    verdict.expect(!recordPresent(root) || everyFileInstalled(root), "a record without its files");
    Run again = user.install(root);
    if (!saw(again, u8text(kInstallDone)) && !saw(again, kInstallFailed)) {
        Run removal = user.uninstall(root);
        verdict.expect(saw(removal, u8text(kUninstallDone)), "the next uninstall did not complete");
        again = user.install(root);
    }
    verdict.expect(saw(again, u8text(kInstallDone)), "the next install did not complete");
    expectWholeInstall(user, root, verdict);
}

const Scenario kScenarios[] = {
    {"update", &User::update, true, kUpdateDone, true, checkUpdate, expectEveryFileUpdated,
     startUpdateAgain},
    {"install", &User::install, false, kInstallDone, false, checkInstall, expectWholeInstall,
     startInstallAgain},
    {"uninstall", &User::uninstall, true, kUninstallDone, false, checkUninstall,
     expectNothingInstalled, expectUninstallCanFinish},
};

}  // namespace

Run User::install(const std::string& root) {
    ++runs;
    return runProgram(bench.setupProgram, root, installAnswers(), kIdleSeconds, kLimitSeconds);
}

Run User::uninstall(const std::string& root) {
    ++runs;
    return runProgram(bench.setupProgram, root, uninstallAnswers(), kIdleSeconds, kLimitSeconds);
}

Run User::update(const std::string& root) {
    ++runs;
    return runProgram(bench.updateProgram, root, updateAnswers(), kIdleSeconds, kLimitSeconds);
}

std::span<const Scenario> scenarios() { return kScenarios; }

const Scenario* findScenario(const std::string& name) {
    for (const Scenario& scenario : kScenarios) {
        if (name == scenario.name) return &scenario;
    }
    return nullptr;
}

std::string templateOf(const User& user, const Scenario& scenario) {
    return scenario.fromInstalled ? user.installedTemplate : user.bench.work + "/clean";
}

void expectCleanEnd(const Run& run, Verdict& verdict) {
    verdict.expect(!run.hung, "the program hung");
    verdict.expect(run.signal == 0, "the program died of signal " + std::to_string(run.signal));
    verdict.expect(run.exitCode == 0, "exit code " + std::to_string(run.exitCode));
    verdict.expect(run.errors.find("Sanitizer") == std::string::npos &&
                       run.errors.find("runtime error") == std::string::npos,
                   "a sanitizer reported: " + run.errors.substr(0, 300));
}

bool completed(const Run& run, const Scenario& scenario) { return saw(run, u8text(scenario.done)); }

}  // namespace sweep
