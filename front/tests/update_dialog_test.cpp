// The updater as its user meets it, played through the stand-in's driver.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/setup_engine.h"
#include "engine/tests/install_record_writer.h"
#include "front/config.h"
#include "front/resources/resource.h"
#include "front/startup.h"
#include "platform/registry.h"
#include "platform/standin/driver.h"
#include "platform/standin/test_machine.h"

// The program's entry point, declared here so that the driver can start the program through it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace {

// The report the driver gives for the warning that Update shows without an install record:
// caption, text with its newline escaped, and the single ok button.
const char8_t kNotInstalledBox[] =
    u8"messagebox \"確認\" \"インストールがされてませんでした。\\nインストールを行ってからアップデートして"
    u8"ください。\" ok";
const char8_t kCompletedBox[] = u8"messagebox \"終了\" \"アップデートが完了しました。\" ok";

// Expected reports are written as char8_t literals, but the driver's lines are std::string, so
// each one is turned into a std::string before it is compared.
std::string u8s(const char8_t* text) { return standin::utf8(text); }

// ASSERT_TRUE in a void helper returns only from this helper, so a failed write does not stop the
// test that called it.
void writeInstallRecord(const char* installDir) {
    ASSERT_TRUE(writeInstallRecordAsEngine(registryKey, installDir, "q:\\VELMORANT", 2));
}

struct UpdaterTest : testing::Test {
    // Points the program's module path into this machine's drive_c/Game before any start; the
    // destructor clears it so that no later test inherits it.
    UpdaterTest() { standin::setModulePath(machine.path("drive_c/Game/update.exe")); }
    ~UpdaterTest() override { standin::setModulePath(""); }

    // Starts the program and waits for its dialog.
    void startProgram() {
        driver.start(WinMain);
        ASSERT_EQ(driver.waitFor("dialog "), u8s(u8"dialog 105 \"ヴェルモラント Updata\""));
    }

    standin::TestMachine machine;
    standin::Driver driver;
};

TEST_F(UpdaterTest, ShowsTemplate105WithItsTexts) {
    startProgram();
    // The report lists each control under the dialog line as ID, class, text and an optional
    // default flag, in template order.
    std::vector<std::string> lines = driver.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], u8s(u8"dialog 105 \"ヴェルモラント Updata\""));
    EXPECT_EQ(lines[1], u8s(u8"  1008 button \"アップデート\" default"));
    EXPECT_EQ(lines[2], u8s(u8"  2 button \"ｷｬﾝｾﾙ\""));
    EXPECT_EQ(lines[3], u8s(u8"  1009 static \"ヴェルモラント　を\\nアップデートしますか？\""));

    // The program's own bytes, as Windows gives them to a reader of the dialog.
    char caption[64], message[64];
    GetWindowTextA(driver.dialog(), caption, sizeof caption);
    GetDlgItemTextA(driver.dialog(), IDC_MESSAGE, message, sizeof message);
    EXPECT_STREQ(caption, "ヴェルモラント Updata");
    EXPECT_STREQ(message, "ヴェルモラント　を\nアップデートしますか？");
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(UpdaterTest, UpdateWithoutARecordWarnsAndStays) {
    startProgram();
    // Two rounds show that the warning leaves the dialog open and Update usable again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        driver.click(IDC_UPDATE);
        EXPECT_EQ(driver.waitFor("messagebox"), u8s(kNotInstalledBox));
        driver.answer("ok");
    }
    driver.key("escape");
    // After the warnings, escape still ends the dialog with the same closed report as every other
    // way of closing.
    EXPECT_EQ(driver.waitFor("closed"), "closed 105 2");
    EXPECT_EQ(driver.finish(), 0);
}

// Each way of closing the dialog ends the program with 0 and touches no file.
TEST_F(UpdaterTest, EveryCloseEndsWithZeroAndChangesNothing) {
    const char* ways[] = {"cancel button", "escape", "exit command", "walk away"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        // Each way gets a fresh machine, module path and driver, so files or state left by one way
        // cannot affect the next.
        standin::TestMachine rowMachine;
        standin::setModulePath(rowMachine.path("drive_c/Game/update.exe"));
        // The record and a newer source file are in place, so an installed zom.pac that still
        // reads "old" afterwards shows that closing did not run the update.
        writeInstallRecord("c:\\Installed");
        rowMachine.writeFile("drive_c/Installed/zom.pac", "old");
        rowMachine.writeFile("drive_c/Game/VELMORANT/zom.pac", "new");
        standin::Driver rowDriver;
        rowDriver.start(WinMain);
        ASSERT_NE(rowDriver.waitFor("dialog 105"), "");
        std::string w = way;
        if (w == "cancel button") rowDriver.click(IDCANCEL);
        if (w == "escape") rowDriver.key("escape");
        if (w == "exit command") PostMessageA(rowDriver.dialog(), WM_COMMAND, IDC_EXIT, 0);
        if (w == "walk away") rowDriver.endInput();
        EXPECT_EQ(rowDriver.waitFor("closed"), "closed 105 2");
        EXPECT_EQ(rowDriver.finish(), 0);
        EXPECT_EQ(rowMachine.readFile("drive_c/Installed/zom.pac"), "old");
    }
}

TEST_F(UpdaterTest, UpdateWithARecordUpdatesOnceAndCloses) {
    writeInstallRecord("c:\\Installed");
    machine.writeFile("drive_c/Installed/zom.pac", "old");
    machine.writeFile("drive_c/Game/VELMORANT/zom.pac", "new");
    startProgram();
    driver.key("enter");  // the default button is Update
    EXPECT_EQ(driver.waitFor("messagebox"), u8s(kCompletedBox));
    driver.answer("ok");
    EXPECT_EQ(driver.waitFor("closed"), "closed 105 2");
    EXPECT_EQ(driver.finish(), 0);
    // Update has copied the product folder's file over the installed one.
    EXPECT_EQ(machine.readFile("drive_c/Installed/zom.pac"), "new");
}

TEST_F(UpdaterTest, ControlsTheTemplateLacksChangeNothing) {
    startProgram();
    // Template 105 has none of these IDs, so the enabling that the dialog's initialisation sends
    // to them must find nothing.
    for (int id : {IDC_INSTALL, IDC_UNINSTALL, IDC_LAUNCH, IDC_BROWSE, IDC_INSTALL_PATH}) {
        EXPECT_FALSE(driver.exists(id)) << id;
    }
    for (const std::string& line : driver.lines()) {
        // rfind(prefix, 0) is 0 only when the line starts with the prefix, so no state or text
        // change may be reported for any control.
        EXPECT_NE(line.rfind("state ", 0), 0u) << line;
        EXPECT_NE(line.rfind("text ", 0), 0u) << line;
    }
    EXPECT_EQ(driver.finish(), 0);
}

// The dialog is centred on the work area; an odd sum loses its half toward minus infinity.
TEST_F(UpdaterTest, CentresOnTheWorkArea) {
    struct Row {
        const char* workArea;
        int left, top, right, bottom;
    } rows[] = {
        {"workarea 0 0 1024 768", 0, 0, 1024, 768},
        {"workarea -300 -200 0 0", -300, -200, 0, 0},
        {"workarea 10 8 800 600", 10, 8, 800, 600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.workArea);
        standin::TestMachine rowMachine;
        // The machine takes its work area from this settings line: left, top, right, bottom.
        rowMachine.writeFile("settings", std::string(row.workArea) + "\n");
        standin::setModulePath(rowMachine.path("drive_c/Game/update.exe"));
        standin::Driver rowDriver;
        rowDriver.start(WinMain);
        ASSERT_NE(rowDriver.waitFor("dialog 105"), "");
        RECT rect = rowDriver.dialogRect();
        int width = rect.right - rect.left;
        int height = rect.bottom - rect.top;
        // C++ integer division truncates toward zero, so negative sums are rounded separately:
        // with a width of 401 in the second row, the sum is -300 + 0 - 401 = -701, which gives
        // -351, where -701 / 2 would give -350.
        auto floorHalf = [](int sum) { return sum >= 0 ? sum / 2 : -((-sum + 1) / 2); };
        EXPECT_EQ(rect.left, floorHalf(row.left + row.right - width));
        EXPECT_EQ(rect.top, floorHalf(row.top + row.bottom - height));
        EXPECT_EQ(rowDriver.finish(), 0);
    }
}

// A dialog that cannot be made (its template missing, or unreadable where iconv lacks the
// converter of its texts) ends the program: nothing else would post the quit message that the
// program's loop waits for, and it used to spin there for ever.
TEST_F(UpdaterTest, ADialogThatCannotBeMadeEndsTheProgram) {
    struct Outcome {
        std::atomic<bool> ended{false};
        std::atomic<int> result{-1};
    };
    // The shared_ptr keeps the outcome alive for the detached thread even if the test returns
    // first.
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome] {
        // Runs on its own thread, so a program stuck in its loop cannot hang the test; if it never
        // ends, the thread stays detached and running.
        outcome->result = runProgram(nullptr, nullptr, SW_SHOWNORMAL, 9999, nullptr);
        outcome->ended = true;
    }).detach();
    // Polls every 100 ms for up to 300 rounds, about 30 seconds.
    for (int waited = 0; waited < 300 && !outcome->ended; ++waited) Sleep(100);
    ASSERT_TRUE(outcome->ended) << "the program still waits for a quit message";
    // Ending this way still gives an exit code of 0.
    EXPECT_EQ(outcome->result, 0);
}

}  // namespace
