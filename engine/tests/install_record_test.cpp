// The install record through the registry (the stand-in's, or Wine's): its values, byte counts
// and key handling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/tests/engine_fixture.h"

namespace {

// The registry keys this process holds open: the stand-in counts them; Windows does not tell.
void expectOpenKeys([[maybe_unused]] size_t count) {
#ifndef _WIN32
    // On Windows this check does nothing, so there the tests check only that installKey is null.
    EXPECT_EQ(standin::openRegistryKeys(), count);
#endif
}

// The stored bytes and type of one value of the product's key.
struct StoredValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::string bytes;
};

// The product's key is opened read-only and closed again each time, so this helper adds nothing to
// the open-key count. size comes back as the stored byte count, so trailing zero bytes are kept in
// bytes. A missing key or value leaves found false, the type REG_NONE and bytes empty.
StoredValue storedValue(const char* name) {
    StoredValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return value;
    }
    char data[1024];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.found = true;
        value.bytes.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

// The key is created if it is absent. The given bytes are stored exactly, so rows can store texts
// without a terminator, empty values or values of the wrong type. A failed ASSERT returns from
// this helper only.
void storeValue(const char* name, DWORD type, const std::string& bytes) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, registryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

bool keyExists(const char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// text keeps the terminator as one more byte, as a stored REG_SZ value holds it. dword gives v's
// four bytes in host order, so dword(1) on a little-endian host is 01 00 00 00.
std::string text(const char* s) { return std::string(s, strlen(s) + 1); }
std::string dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// After the write, installKey must be null and no key may be open. Each text is stored with two
// zero bytes after it, and InstType is stored as a four-byte REG_DWORD.
TEST_F(EngineTest, WriteStoresTextsWithTwoZeroBytesAndTheTypeAsFourBytes) {
    strcpy(engine.installDir, "c:\\Program Files\\VANTRE\\VELMORANT");
    strcpy(engine.sourceDir, "q:\\VELMORANT");
    engine.installType = 2;
    ASSERT_TRUE(engine.writeInstallRecord());
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);

    StoredValue dir = storedValue("Dir");
    EXPECT_EQ(dir.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(dir.bytes, std::string("c:\\Program Files\\VANTRE\\VELMORANT") + '\0' + '\0');
    StoredValue cd = storedValue("CD");
    EXPECT_EQ(cd.bytes, std::string("q:\\VELMORANT") + '\0' + '\0');
    StoredValue type = storedValue("InstType");
    EXPECT_EQ(type.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(type.bytes, std::string("\x02\x00\x00\x00", 4));
}

// An empty installDir is still stored as two zero bytes. The 259 'X' bytes and their terminator at
// index 259 fill sourceDir, so any byte read past the terminator would show in the stored value.
TEST_F(EngineTest, WriteOfTextsAtTheEdgesOfTheField) {
    engine.installDir[0] = '\0';
    memset(engine.sourceDir, 'X', 259);
    engine.sourceDir[259] = '\0';
    ASSERT_TRUE(engine.writeInstallRecord());
    EXPECT_EQ(storedValue("Dir").bytes, std::string(2, '\0'));
    // 259 bytes of text, then two zero bytes: nothing from beyond the field.
    EXPECT_EQ(storedValue("CD").bytes, std::string(259, 'X') + '\0' + '\0');
}

// The values are stored as an install leaves them. The read fills all three fields and closes the
// key again.
TEST_F(EngineTest, ReadTakesAllThreeValues) {
    storeValue("Dir", REG_SZ, text("d:\\Games\\VANTRE\\VELMORANT"));
    storeValue("CD", REG_SZ, text("q:\\VELMORANT"));
    storeValue("InstType", REG_DWORD, dword(1));
    ASSERT_TRUE(engine.readInstallRecord());
    EXPECT_STREQ(engine.installDir, "d:\\Games\\VANTRE\\VELMORANT");
    EXPECT_STREQ(engine.sourceDir, "q:\\VELMORANT");
    EXPECT_EQ(engine.installType, 1u);
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);
}

#ifndef _WIN32
// The drives file gives e: a CD-ROM labelled VELMORANT that holds velmorant.exe, so a disc search
// would find e:. The record's CD value, f:, still wins, and installed becomes 1.
TEST_F(StandinOnlyEngineTest, InitialiseWithARecordTakesItWhateverTheSearchFound) {
    machine.writeFile("drives", "c: fixed \"\" drive_c\ne: cdrom VELMORANT disc_e\n");
    machine.writeFile("disc_e/VELMORANT/velmorant.exe", "");
    storeValue("Dir", REG_SZ, text("d:\\Games\\VANTRE\\VELMORANT"));
    storeValue("CD", REG_SZ, text("f:\\VELMORANT"));
    storeValue("InstType", REG_DWORD, dword(2));
    initialise();
    EXPECT_EQ(engine.installed, 1);
    EXPECT_STREQ(engine.sourceDir, "f:\\VELMORANT");
    EXPECT_STREQ(engine.installDir, "d:\\Games\\VANTRE\\VELMORANT");
    EXPECT_EQ(engine.installType, 2u);
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);
}
#endif

// With no record, installed is 0 and installDir stays empty.
TEST_F(EngineTest, InitialiseWithoutARecordIsNotInstalled) {
    initialise();
    EXPECT_EQ(engine.installed, 0);
    EXPECT_STREQ(engine.installDir, "");
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);
}

// The read stops at the missing InstType. Dir and CD, read before it, stay in their fields,
// installType stays 0 and installed is 0.
TEST_F(EngineTest, ARecordWithoutInstTypeKeepsTheValuesBeforeIt) {
    storeValue("Dir", REG_SZ, text("d:\\Games\\VANTRE\\VELMORANT"));
    storeValue("CD", REG_SZ, text("q:\\VELMORANT"));
    initialise();
    EXPECT_EQ(engine.installed, 0);
    EXPECT_STREQ(engine.installDir, "d:\\Games\\VANTRE\\VELMORANT");
    EXPECT_STREQ(engine.sourceDir, "q:\\VELMORANT");
    EXPECT_EQ(engine.installType, 0u);
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);
}

// Each row stores one value over a complete record and says whether the read still succeeds.
struct ValueCase {
    const char* name;
    const char* value;
    DWORD type;
    std::string bytes;
    bool reads;
    const char* installDir;  // what the field holds afterwards, when the row looks at Dir
};

// Every row first stores a complete, valid record and then overwrites one value with the row's
// value. A fresh engine reads it, so nothing from an earlier row's read remains. A Dir of 259
// bytes plus its terminator fits. 260 bytes fails with or without a terminator and leaves the
// field empty. A text without a terminator is given one. Binary that fits is taken for Dir, and a
// two-byte text is taken for InstType. Eight bytes of InstType fail.
TEST_F(EngineTest, ReadOfStoredValuesOfEveryShape) {
    const ValueCase rows[] = {
        {"Dir of 259 bytes", "Dir", REG_SZ, std::string(259, 'd') + '\0', true, nullptr},
        {"Dir of 260 bytes with its terminator over the field", "Dir", REG_SZ,
         std::string(260, 'd') + '\0', false, ""},
        {"Dir without a terminator is terminated", "Dir", REG_SZ, "c:\\Games", true, "c:\\Games"},
        {"Dir of 260 bytes without a terminator", "Dir", REG_SZ, std::string(260, 'd'), false, ""},
        {"Dir stored as binary that fits", "Dir", REG_BINARY, text("c:\\Bin"), true, "c:\\Bin"},
        {"Dir as an empty value", "Dir", REG_SZ, "", true, ""},
        {"InstType stored as a text that fits", "InstType", REG_SZ, std::string("2\0", 2), true,
         nullptr},
        {"InstType longer than four bytes", "InstType", REG_BINARY, std::string(8, '\1'), false,
         nullptr},
    };
    for (const ValueCase& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine rowMachine;
        storeValue("Dir", REG_SZ, text("c:\\Dir"));
        storeValue("CD", REG_SZ, text("q:\\VELMORANT"));
        storeValue("InstType", REG_DWORD, dword(1));
        storeValue(row.value, row.type, row.bytes);
        SetupEngine fresh;
        giveRecordKey(fresh);
        EXPECT_EQ(fresh.readInstallRecord(), row.reads);
        EXPECT_EQ(fresh.installKey, nullptr);
        expectOpenKeys(0);
        // Every row, failing or not, must leave installDir terminated inside its field.
        EXPECT_LT(strlen(fresh.installDir), sizeof fresh.installDir);
        if (row.installDir) {
            EXPECT_STREQ(fresh.installDir, row.installDir);
        }
    }
}

// A record that is not there counts as deleted, so that an uninstall cut short can be run again.
TEST_F(EngineTest, DeleteRemovesOnlyTheProductKey) {
    // Deleting a key that is absent succeeds, both before any write and after a deletion. Only the
    // product's key goes; its parent SOFTWARE\VANTRE stays.
    EXPECT_TRUE(engine.deleteInstallRecord(registryKey));
    ASSERT_TRUE(engine.writeInstallRecord());
    EXPECT_TRUE(engine.deleteInstallRecord(registryKey));
    EXPECT_FALSE(keyExists(registryKey));
    EXPECT_TRUE(keyExists("SOFTWARE\\VANTRE"));
    EXPECT_TRUE(engine.deleteInstallRecord(registryKey));
}

// Without a key the engine would name HKEY_LOCAL_MACHINE itself: it reads, writes and deletes
// nothing there.
TEST_F(EngineTest, WithoutAKeyTheRecordIsNeitherReadNorWrittenNorDeleted) {
    // keyless is never given a key. The query on HKEY_LOCAL_MACHINE itself shows that no Dir value
    // landed at the root.
    SetupEngine keyless;
    strcpy(keyless.installDir, "c:\\x");
    EXPECT_FALSE(keyless.writeInstallRecord());
    EXPECT_FALSE(keyless.readInstallRecord());
    EXPECT_FALSE(keyless.deleteInstallRecord(keyless.recordKey));
    EXPECT_EQ(keyless.installKey, nullptr);
    EXPECT_NE(RegQueryValueExA(HKEY_LOCAL_MACHINE, "Dir", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    expectOpenKeys(0);
}

#ifndef _WIN32
// The settings file makes RegSetValueExA fail. The write returns false with the key closed; the
// key that was created stays for the caller to remove.
TEST_F(StandinOnlyEngineTest, AFailedWriteClosesTheKeyAndKeepsWhatWasWritten) {
    machine.writeFile("settings", "fail RegSetValueExA 5\n");
    strcpy(engine.installDir, "c:\\x");
    EXPECT_FALSE(engine.writeInstallRecord());
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);
    EXPECT_TRUE(keyExists(registryKey));  // the caller deletes it
}
#endif

// The key is created and then opened again, and only one key is counted open, so the handle from
// the create was closed. A failed open of a missing key leaves installKey null and nothing open.
TEST_F(EngineTest, OpeningAKeyClosesTheOneOpenBefore) {
    ASSERT_TRUE(engine.createInstallKey(registryKey));
    ASSERT_TRUE(engine.openInstallKey(registryKey));
    expectOpenKeys(1);
    engine.closeInstallKey();
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);
    EXPECT_FALSE(engine.openInstallKey("SOFTWARE\\VANTRE\\missing"));
    EXPECT_EQ(engine.installKey, nullptr);
    expectOpenKeys(0);
}

}  // namespace
