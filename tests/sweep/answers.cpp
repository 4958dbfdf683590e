// The answers of the user behind the programs, by the ids of the programs' resources.
#include "tests/sweep/answers.h"

#include "front/config.h"
#include "front/resources/resource.h"
#include "platform/user.h"

namespace sweep {
namespace {

std::string dialog(int id) { return "^dialog " + std::to_string(id) + " "; }
std::string click(int id) { return "click " + std::to_string(id); }
std::string text(int id, const std::string& shown) {
    return "^text " + std::to_string(id) + " \"" + shown + "\"$";
}

}  // namespace

std::string u8text(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::vector<Rule> installAnswers() {
    // OK once the component dialog shows the whole game's size, after the switch to it.
    const std::string wholeSize = std::to_string(typeMegabytes[0]) + "M byte";
    return {
        {std::regex(dialog(IDD_SETUP)), click(IDC_INSTALL)},
        {std::regex(dialog(IDD_COMPONENTS)), click(IDC_SWITCH_TYPE)},
        {std::regex(text(IDC_COMPONENT_SIZE, wholeSize)), click(IDC_COMPONENT_OK)},
        {std::regex("yesno$"), "answer yes"},
        {std::regex(" ok$"), "answer ok"},
        {std::regex(text(IDC_INSTALL, u8text(u8"インストール"))), click(IDCANCEL)},
    };
}

std::vector<Rule> uninstallAnswers() {
    return {
        {std::regex(dialog(IDD_SETUP)), click(IDC_UNINSTALL)},
        {std::regex("yesno$"), "answer yes"},
        {std::regex(" ok$"), "answer ok"},
        {std::regex("^state " + std::to_string(IDC_UNINSTALL) + " disabled$"), click(IDCANCEL)},
    };
}

std::vector<Rule> updateAnswers() {
    return {
        {std::regex(dialog(IDD_UPDATE)), click(IDC_UPDATE)},
        {std::regex(" ok$"), "answer ok"},
    };
}

}  // namespace sweep
