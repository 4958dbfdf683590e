// How the user of the sweep and of the crash replay answers each program through its plain front
// end, and the completion boxes that say a scenario is done: one home for both tools.
#pragma once

#include <string>
#include <vector>

#include "tests/sweep/run.h"

namespace sweep {

// The texts of the completion boxes, in UTF-8.
inline constexpr char8_t kInstallDone[] = u8"インストールが完了しました。";
inline constexpr char8_t kUninstallDone[] = u8"アンインストールが完了しました。";
inline constexpr char8_t kUpdateDone[] = u8"アップデートが完了しました。";

std::string u8text(const char8_t* text);

// An install of the whole game, an uninstall, an update: every question answered yes, every box
// OK, and the setup closed once its work has ended.
std::vector<Rule> installAnswers();
std::vector<Rule> uninstallAnswers();
std::vector<Rule> updateAnswers();

}  // namespace sweep
