// Shortcuts saved by the shell link object, as a reader of the Shell Link Binary File format
// (lnkinfo, of liblnk) sees them.
#include <gtest/gtest.h>

#include <string>

#include "platform/shell.h"
#include "platform/standin/test_machine.h"

namespace {

using standin::utf8;

// Windows form of the folder every link in these tests is saved to.
const char kLinkFolder[] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
// The same folder as a path inside the machine, so saved() can find on the host what save() wrote.
const char8_t kLinkFolderHost[] = u8"drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs";

using standin::LinkReport;
using standin::readLinkWithLnkinfo;

// Converts a string to UTF-16 through the machine's ANSI code page. The -1 length makes the count
// include the terminator. A string that fails to convert or does not fit in MAX_PATH units gives
// an empty result rather than a partial one.
std::u16string wide(const char* cp932) {
    WCHAR units[MAX_PATH];
    int count = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, cp932, -1, units, MAX_PATH);
    return count > 0 ? std::u16string(units) : std::u16string();
}

// Reads a little-endian 32-bit value from the four bytes at `offset`; for example, bytes 4C 00 00
// 00 give 0x4C. It checks no bounds, so callers first make sure the bytes reach offset + 4.
uint32_t u32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return value;
}

// Each test gets a fresh COM apartment, a new shell link through its ANSI interface, and that
// object's IPersistFile, which all saving and file queries go through. The machine gives the saved
// files a host side to inspect.
struct LinkTest : testing::Test {
    LinkTest() {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)), S_OK);
    }
    // Each pointer is checked because a failed constructor step leaves it null, and both are
    // released before CoUninitialize ends COM on this thread.
    ~LinkTest() override {
        if (persist) persist->Release();
        if (link) link->Release();
        CoUninitialize();
    }

    // Saves into the programs folder; TRUE makes that file the link's current file, which
    // Save(nullptr, ...) and GetCurFile later use.
    HRESULT save(const std::string& name) {
        return persist->Save(wide((std::string(kLinkFolder) + "\\" + name).c_str()).c_str(), TRUE);
    }
    // The saved link's host path, for a name given as UTF-8.
    std::string saved(const char8_t* name) const {
        return machine.path(utf8(kLinkFolderHost) + "/" + utf8(name));
    }

    standin::TestMachine machine;
    IShellLinkA* link = nullptr;
    IPersistFile* persist = nullptr;
};

TEST_F(LinkTest, SavedShortcutNamesItsTargetAndWorkingDirectory) {
    // Seven bytes of content, which the report's "7 bytes" file size must match.
    machine.writeFile(utf8(u8"drive_c/Program Files/VANTRE/ゲーム.exe"), "MZ12345");
    // Given in lower case, while the report expects the path and item names in the case the file
    // system has them, so the link takes each component's name from the disk.
    ASSERT_EQ(link->SetPath("c:\\program files\\vantre\\ゲーム.EXE"), S_OK);
    ASSERT_EQ(link->SetWorkingDirectory("C:\\Program Files\\VANTRE"), S_OK);
    ASSERT_EQ(link->SetArguments("-window"), S_OK);
    ASSERT_EQ(link->SetDescription("ゲームを始めます"), S_OK);
    ASSERT_EQ(link->SetIconLocation("C:\\Program Files\\VANTRE\\ゲーム.exe", 1), S_OK);
    // IsDirty gives S_OK while changes are unsaved and S_FALSE once a save has written them.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(save("ゲーム.lnk"), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    LinkReport report = readLinkWithLnkinfo(saved(u8"ゲーム.lnk"));
    ASSERT_EQ(report.status, 0) << report.text;
    EXPECT_EQ(report.field("Local path"), utf8(u8"C:\\Program Files\\VANTRE\\ゲーム.exe"));
    EXPECT_EQ(report.field("Working directory"), "C:\\Program Files\\VANTRE");
    EXPECT_EQ(report.field("Command line arguments"), "-window");
    EXPECT_EQ(report.field("Description"), utf8(u8"ゲームを始めます"));
    EXPECT_EQ(report.field("Icon location"), utf8(u8"C:\\Program Files\\VANTRE\\ゲーム.exe"));
    EXPECT_EQ(report.field("Icon index"), "1");
    EXPECT_EQ(report.field("File size"), "7 bytes");
    EXPECT_EQ(report.field("Drive type"), "Fixed (3)");
    // The item list: My Computer, the drive, then each component by its stored name.
    EXPECT_EQ(report.field("Shell folder name"), "My Computer");
    EXPECT_EQ(report.field("Volume name"), "C:\\");
    std::vector<std::string> names{"Program Files", "VANTRE", utf8(u8"ゲーム.exe")};
    // Both the short and the long name of each component are expected to be the stored name.
    EXPECT_EQ(report.all("Name"), names);
    EXPECT_EQ(report.all("Long name"), names);
}

TEST_F(LinkTest, KeepsTheShowCommandsTheFormatKnows) {
    // lnkinfo 20181227 prints the file size where the show command and hot key belong, so the
    // header is read here.
    struct Row {
        int given;
        uint32_t stored;
    };
    // Each row pairs the show command given with the value expected in the file: SW_SHOW is stored
    // as SW_SHOWNORMAL, SW_SHOWMINIMIZED as SW_SHOWMINNOACTIVE, and the others as given.
    const Row rows[] = {
        {SW_SHOWNORMAL, SW_SHOWNORMAL},           {SW_SHOW, SW_SHOWNORMAL},
        {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},     {SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE},
        {SW_SHOWMINNOACTIVE, SW_SHOWMINNOACTIVE},
    };
    machine.writeFile("drive_c/Game/Game.exe", "MZ");
    ASSERT_EQ(link->SetPath("C:\\Game\\Game.exe"), S_OK);
    // The virtual key goes in the low byte and the modifier flags in the high byte; with
    // HOTKEYF_CONTROL 0x02 and HOTKEYF_ALT 0x04 the word is 0x0641, which the header must keep.
    ASSERT_EQ(link->SetHotkey(static_cast<WORD>(0x41 | (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8)),
              S_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        ASSERT_EQ(link->SetShowCmd(row.given), S_OK);
        // Every row saves over the same file, so each read sees only that row's show command.
        ASSERT_EQ(save("Game.lnk"), S_OK);
        std::string bytes = machine.readFile(utf8(kLinkFolderHost) + "/Game.lnk");
        // The header is 0x4C bytes; its first field holds that size, and the 16 bytes after it
        // must equal the class table below.
        ASSERT_GE(bytes.size(), 0x4Cu);
        EXPECT_EQ(u32At(bytes, 0), 0x4Cu);
        const unsigned char linkClass[] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        EXPECT_EQ(bytes.substr(4, 16), std::string(reinterpret_cast<const char*>(linkClass), 16));
        // The show command is the field at 0x3C, and the hot key is the low 16 bits of the field
        // at 0x40.
        EXPECT_EQ(u32At(bytes, 0x3C), row.stored);
        EXPECT_EQ(u32At(bytes, 0x40) & 0xFFFF, 0x0641u);
        // lnkinfo must still parse each saved file, although its output is not compared here.
        EXPECT_EQ(readLinkWithLnkinfo(saved(u8"Game.lnk")).status, 0);
    }
}

// With no file at the target path, the link still stores the path, with zero size and no attribute
// flags.
TEST_F(LinkTest, AMissingTargetStillGivesALink) {
    ASSERT_EQ(link->SetPath("C:\\Game\\missing.exe"), S_OK);
    ASSERT_EQ(link->SetWorkingDirectory("C:\\Game"), S_OK);
    ASSERT_EQ(save("missing.lnk"), S_OK);
    LinkReport report = readLinkWithLnkinfo(saved(u8"missing.lnk"));
    ASSERT_EQ(report.status, 0) << report.text;
    EXPECT_EQ(report.field("Local path"), "C:\\Game\\missing.exe");
    EXPECT_EQ(report.field("Working directory"), "C:\\Game");
    EXPECT_EQ(report.field("File size"), "0 bytes");
    EXPECT_EQ(report.field("File attribute flags"), "0x00000000");
    // The folder on the way is a folder item, the missing file a file item.
    std::vector<std::string> kinds{"0x31 (File entry: Directory)", "0x32 (File entry: File)"};
    std::vector<std::string> indicators = report.all("Class type indicator");
    // Four item entries: the first two, for My Computer and the drive as in the first test, are
    // skipped, and the folder and file entries are compared.
    ASSERT_EQ(indicators.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(indicators.begin() + 2, indicators.end()), kinds);
}

// In code page 932 the last character of the folder name ends in a byte equal to the backslash, so
// splitting the path byte by byte would cut the name there; the expected names keep each component
// whole.
TEST_F(LinkTest, ANameEndingInABackslashByteStaysWhole) {
    machine.writeFile(utf8(u8"drive_c/データ表/ソフト.exe"), "MZ");
    ASSERT_EQ(link->SetPath("C:\\データ表\\ソフト.exe"), S_OK);
    ASSERT_EQ(link->SetWorkingDirectory("C:\\データ表"), S_OK);
    ASSERT_EQ(save("表.lnk"), S_OK);
    LinkReport report = readLinkWithLnkinfo(saved(u8"表.lnk"));
    ASSERT_EQ(report.status, 0) << report.text;
    EXPECT_EQ(report.field("Local path"), utf8(u8"C:\\データ表\\ソフト.exe"));
    EXPECT_EQ(report.field("Working directory"), utf8(u8"C:\\データ表"));
    std::vector<std::string> names{utf8(u8"データ表"), utf8(u8"ソフト.exe")};
    EXPECT_EQ(report.all("Long name"), names);
}

TEST_F(LinkTest, SavingWhereNoFileCanBeFails) {
    ASSERT_EQ(link->SetPath("C:\\Game\\Game.exe"), S_OK);
    // A folder with the link's own name, so the first save cannot create its file.
    ASSERT_TRUE(CreateDirectoryA(
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Game.lnk", nullptr));
    struct Row {
        const char* name;
        HRESULT result;
    };
    const Row rows[] = {
        {"Game.lnk", E_ACCESSDENIED},  // a folder of that name
        {"Missing\\Game.lnk", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
    };
    // Neither failed save may become the current file: GetCurFile below still reports none.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(save(row.name), row.result);
    }
    // E_ACCESSDENIED is the HRESULT form of Win32 error 5, so both rows compare codes derived from
    // Win32 errors.
    EXPECT_EQ(E_ACCESSDENIED, static_cast<HRESULT>(0x80070005));
    // Nothing saved yet: no file of its own to save to.
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_INVALIDARG);
    LPOLESTR current = nullptr;
    // With no current file, GetCurFile gives S_FALSE and a default file pattern, a returned string
    // the caller frees with CoTaskMemFree.
    EXPECT_EQ(persist->GetCurFile(&current), S_FALSE);
    EXPECT_EQ(std::u16string(current), u"*.lnk");
    CoTaskMemFree(current);
}

TEST_F(LinkTest, RemembersTheFileItSavedTo) {
    ASSERT_EQ(link->SetPath("C:\\Game\\Game.exe"), S_OK);
    ASSERT_EQ(save("copy.lnk"), S_OK);
    // FALSE writes a copy without making it the current file, so the current file stays copy.lnk.
    ASSERT_EQ(persist->Save(wide("C:\\other.lnk").c_str(), FALSE), S_OK);
    LPOLESTR current = nullptr;
    ASSERT_EQ(persist->GetCurFile(&current), S_OK);
    EXPECT_EQ(std::u16string(current),
              wide("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\copy.lnk"));
    CoTaskMemFree(current);
    ASSERT_EQ(link->SetArguments("-again"), S_OK);
    // A null name saves to the current file, which the arguments read back from copy.lnk confirm.
    ASSERT_EQ(persist->Save(nullptr, TRUE), S_OK);
    EXPECT_EQ(readLinkWithLnkinfo(saved(u8"copy.lnk")).field("Command line arguments"), "-again");
    EXPECT_EQ(readLinkWithLnkinfo(machine.path("drive_c/other.lnk")).status, 0);
}

}  // namespace
