// The stand-in registry: keys, values and handles as the Windows calls define them, its SQLite
// file shared between processes, and the reg tool on the command line.
//
// Narrow literals are code page 932 at run time (ア is 83 41); u8 literals are the UTF-8 a shell
// hands to the reg tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/owners.h"
#include "platform/registry.h"
#include "platform/standin/test_machine.h"

namespace {

using namespace std::string_literals;

// ---- Helpers.

LONG createKey(HKEY base, const char* path, RegistryKey& key, DWORD* disposition = nullptr) {
    // The call writes into a fresh RegistryKey that is then moved into key, so key always ends up
    // with this call's result and never keeps a handle from before.
    RegistryKey created;
    LONG code = RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, created.receive(), disposition);
    key = std::move(created);
    return code;
}

// Records a failure as a non-fatal expectation naming the path and still returns the key, so the
// test goes on.
RegistryKey createKey(HKEY base, const char* path) {
    RegistryKey key;
    EXPECT_EQ(createKey(base, path, key), ERROR_SUCCESS) << path;
    return key;
}

LONG openKey(HKEY base, const char* path, RegistryKey& key) {
    RegistryKey opened;
    // Opens with KEY_READ; paths follow the same rules as in createKey.
    LONG code = RegOpenKeyExA(base, path, 0, KEY_READ, opened.receive());
    key = std::move(opened);
    return code;
}

// Always relative to HKEY_LOCAL_MACHINE, and any failure, not only ERROR_FILE_NOT_FOUND, counts as
// absent.
bool keyExists(const char* path) {
    RegistryKey key;
    return openKey(HKEY_LOCAL_MACHINE, path, key) == ERROR_SUCCESS;
}

// The length comes from the string_view, so embedded NULs and a missing terminator reach the
// registry as written: "x\0"s is two bytes.
LONG setValue(HKEY key, const char* name, DWORD type, std::string_view bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

// code holds the result of the last call made, so a failed open or query shows there with bytes
// left empty.
struct Value {
    LONG code = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::string bytes;
};

// Two calls: a probe with no buffer for the size, then one into a buffer of that size; the size
// the second call returns trims the bytes.
Value readValue(HKEY key, const char* name) {
    Value value;
    DWORD size = 0;
    value.code = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (value.code != ERROR_SUCCESS) return value;
    value.bytes.assign(size, '\0');
    value.code = RegQueryValueExA(key, name, nullptr, &value.type,
                                  reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    value.bytes.resize(size);
    return value;
}

// A failing open is reported in code without any query.
Value readValue(const char* keyPath, const char* name) {
    RegistryKey key;
    Value value;
    value.code = openKey(HKEY_LOCAL_MACHINE, keyPath, key);
    return value.code == ERROR_SUCCESS ? readValue(key.get(), name) : value;
}

// Walks indexes from 0 until the first failure, which must be ERROR_NO_MORE_ITEMS; any other code
// fails the test and the names found so far are returned. size comes back as the name's length
// without its terminator.
std::vector<std::string> subkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD size = sizeof name;
        LONG code = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (code != ERROR_SUCCESS) {
            EXPECT_EQ(code, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.emplace_back(name, size);
    }
}

std::vector<std::string> valueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD size = sizeof name;
        LONG code = RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (code != ERROR_SUCCESS) {
            EXPECT_EQ(code, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.emplace_back(name, size);
    }
}

// Two capital digits per byte, the byte taken unsigned so '\xff' becomes "FF" rather than a
// sign-extended number; comparing hex strings makes a mismatch readable in the failure message.
std::string hex(std::string_view bytes) {
    std::string text;
    char digits[4];
    for (char byte : bytes) {
        snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
        text += digits;
    }
    return text;
}

// Copies the char8_t bytes into a std::string one for one, as the UTF-8 a shell would pass.
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Turns a number into a handle, for rows that try handles no open ever returned.
HKEY handleValue(uintptr_t value) { return reinterpret_cast<HKEY>(value); }

// Standard error of this process, into a file, for as long as the object lives or until read.
struct StderrCapture {
    // stderr is flushed first so earlier output goes to the old descriptor; fd 2 is saved with
    // dup, then pointed at the file, and the file's own descriptor is closed because fd 2 now
    // refers to it.
    explicit StderrCapture(std::string path) : path(std::move(path)) {
        fflush(stderr);
        saved = dup(2);
        int file = open(this->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 2);
        close(file);
    }
    // Copies are deleted because two objects would each restore and close the same saved
    // descriptor.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() { restore(); }

    // Restores first, which flushes stderr, so the file holds everything written before it is
    // read; the capture ends here.
    std::string text() {
        restore();
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // saved at -1 marks a capture already undone, so the restore happens once whether text() or
    // the destructor comes first.
    void restore() {
        if (saved < 0) return;
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }

    std::string path;
    int saved = -1;
};

// Every call on an open key, named as the settings file fails it. On a key with the value "v"
// each succeeds and leaves the key as it found it.
struct KeyCall {
    const char* operation;
    std::function<LONG(HKEY)> call;
};
// Built once. RegDeleteValueA and RegDeleteKeyA first make what they delete and ignore that step's
// result, so with a failure injected for the deletion only the deletion fails. RegEnumKeyExA and
// RegEnumValueA ask for index 0, so they succeed only on a key with at least one subkey and one
// value.
const std::vector<KeyCall>& keyCalls() {
    static const std::vector<KeyCall> calls = {
        {"RegOpenKeyExA",
         [](HKEY key) {
             RegistryKey k;
             return openKey(key, "", k);
         }},
        {"RegCreateKeyExA",
         [](HKEY key) {
             RegistryKey k;
             return createKey(key, "B", k);
         }},
        {"RegQueryValueExA", [](HKEY key) { return readValue(key, "v").code; }},
        {"RegSetValueExA", [](HKEY key) { return setValue(key, "w", REG_SZ, "z"); }},
        {"RegDeleteValueA",
         [](HKEY key) {
             setValue(key, "w", REG_SZ, "z");
             return RegDeleteValueA(key, "w");
         }},
        {"RegDeleteKeyA",
         [](HKEY key) {
             RegistryKey k;
             createKey(key, "T", k);
             return RegDeleteKeyA(key, "T");
         }},
        {"RegEnumKeyExA",
         [](HKEY key) {
             char name[64];
             DWORD size = sizeof name;
             return RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
         }},
        {"RegEnumValueA",
         [](HKEY key) {
             char name[64];
             DWORD size = sizeof name;
             return RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
         }},
        {"RegFlushKey", [](HKEY key) { return RegFlushKey(key); }},
    };
    return calls;
}

struct RegRun {
    int exitCode = -1;  // -1 when the tool did not exit normally
    // Everything the tool wrote to standard output and standard error, read back from files once
    // it ended.
    std::string out;
    std::string err;
};

// Runs the reg tool as its own process on the current machine root.
RegRun runReg(const standin::TestMachine& machine, const std::vector<std::string>& arguments) {
    // The tool's output goes to reg.stdout and reg.stderr in the machine root, truncated on each
    // run, and is read back after the tool has ended.
    RegRun run;
    std::string outPath = machine.path("reg.stdout");
    std::string errPath = machine.path("reg.stderr");
    // REG_TOOL is both the path spawned and argv[0]; words must outlive the spawn because argv
    // points into its strings.
    std::vector<std::string> words = {REG_TOOL};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    // environ hands the tool this process's environment, so a WINDOWS_ROOT set by a test reaches
    // it.
    int spawned = posix_spawn(&child, REG_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << REG_TOOL;
        return run;
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A tool ended by a signal, as a power cut ends it, leaves exitCode at -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = machine.readFile("reg.stdout");
    run.err = machine.readFile("reg.stderr");
    return run;
}

std::string describe(const RegRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out + "\nstderr:\n" +
           run.err;
}

// The exact lines the tool prints, compared whole where a test expects them.
const char kSuccessLine[] = "The operation completed successfully.\n";
const char kNotFoundLine[] =
    "ERROR: The system was unable to find the specified registry key or value.\n";

// Each test gets a new TestMachine; the classes below only group the tests by name.
class RegistryTest : public ::testing::Test {
protected:
    standin::TestMachine machine;
};

class RegistryKeys : public RegistryTest {};
class RegistryNames : public RegistryTest {};
class RegistryValues : public RegistryTest {};
class RegistryDelete : public RegistryTest {};
class RegistryStorage : public RegistryTest {};
class RegistryTool : public RegistryTest {};

// ---- Keys and handles.

TEST_F(RegistryKeys, CreateMakesParentsAndTellsNewFromExisting) {
    RegistryKey game;
    DWORD disposition = 0;
    // The first create makes SOFTWARE and VANTRE on the way and reports a new key; the second
    // finds it and reports an existing one.
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game", game, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_TRUE(keyExists("SOFTWARE\\VANTRE"));

    RegistryKey again;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game", again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    // The last component decides, even when parents were made on the way.
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, "SOFTWARE", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Deep", again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
}

TEST_F(RegistryKeys, OpeningAMissingKeyFailsAndLeavesNoHandle) {
    createKey(HKEY_LOCAL_MACHINE, "SOFTWARE");
    for (const char* path : {"Missing", "SOFTWARE\\Missing", "SOFTWARE\\Missing\\Deeper"}) {
        SCOPED_TRACE(path);
        // Preset to a made-up value, so the check below shows the call sets the result to null on
        // failure.
        HKEY result = handleValue(0x4321);
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &result),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(result, nullptr);
    }
    // Opening never creates.
    EXPECT_FALSE(keyExists("SOFTWARE\\Missing"));
}

TEST_F(RegistryKeys, PathSpellings) {
    createKey(HKEY_LOCAL_MACHINE, "A\\B");
    struct Row {
        const char* label;
        const char* path;
        LONG code;  // for both open and create
    };
    // Doubled and trailing backslashes and another case all reach A\B, and the empty path is
    // HKEY_LOCAL_MACHINE itself; a leading backslash is refused with ERROR_BAD_PATHNAME by open
    // and create alike.
    const Row rows[] = {
        {"doubled backslash", "A\\\\B", ERROR_SUCCESS},
        {"trailing backslash", "A\\B\\", ERROR_SUCCESS},
        {"other case", "a\\b", ERROR_SUCCESS},
        {"the root itself", "", ERROR_SUCCESS},
        {"leading backslash", "\\A\\B", ERROR_BAD_PATHNAME},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RegistryKey key;
        EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, row.path, key), row.code);
        DWORD disposition = 0;
        // On every accepted spelling the key already exists, so create reports
        // REG_OPENED_EXISTING_KEY.
        EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, row.path, key, &disposition), row.code);
        if (row.code == ERROR_SUCCESS) {
            EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
        }
        // No empty-named or second-spelling keys appear on the way.
        RegistryKey a = createKey(HKEY_LOCAL_MACHINE, "A");
        // After each row the root still holds only A, and A only B: no key with an empty name and
        // no second B spelled b.
        EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{"A"});
        EXPECT_EQ(subkeyNames(a.get()), std::vector<std::string>{"B"});
    }
}

TEST_F(RegistryKeys, EveryOpenIsItsOwnHandle) {
    RegistryKey created = createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE");
    RegistryKey first, second;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE", first), ERROR_SUCCESS);
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "software\\vantre", second), ERROR_SUCCESS);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first.get(), created.get());

    // release hands the handle over so RegistryKey does not close it again; the other handles stay
    // usable and reach the same key, so the write through second is read through created.
    ASSERT_EQ(RegCloseKey(first.release()), ERROR_SUCCESS);
    EXPECT_EQ(setValue(second.get(), "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
    EXPECT_EQ(readValue(created.get(), "v").bytes, "x\0"s);
}

TEST_F(RegistryKeys, HandlesThatAreNotOpenAreRefused) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "K");
    RegistryKey second = createKey(HKEY_LOCAL_MACHINE, "K");
    HKEY closed = second.release();
    // closed was a real handle and is now closed, so it must be refused like one never opened.
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    struct Row {
        const char* label;
        HKEY handle;
    };
    const Row rows[] = {
        {"null", nullptr},
        {"HKEY_CURRENT_USER", handleValue(static_cast<uintptr_t>(static_cast<LONG>(0x80000001)))},
        {"HKEY_LOCAL_MACHINE without its sign extension", handleValue(0x80000002u)},
        {"made up", handleValue(0x5550)},
        {"closed", closed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RegistryKey opened;
        // Every call, close included, answers ERROR_INVALID_HANDLE for every row.
        EXPECT_EQ(openKey(row.handle, "", opened), ERROR_INVALID_HANDLE);
        EXPECT_EQ(createKey(row.handle, "Sub", opened), ERROR_INVALID_HANDLE);
        EXPECT_EQ(readValue(row.handle, "v").code, ERROR_INVALID_HANDLE);
        EXPECT_EQ(setValue(row.handle, "v", REG_SZ, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyA(row.handle, "Sub"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegFlushKey(row.handle), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(row.handle), ERROR_INVALID_HANDLE);
    }
    // The predefined root is never opened; closing it is harmless and it can be flushed.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // None of the refused calls deleted K.
    EXPECT_TRUE(keyExists("K"));
}

TEST_F(RegistryKeys, PathsRelativeToAnOpenKey) {
    createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game");
    RegistryKey software;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "SOFTWARE", software), ERROR_SUCCESS);

    RegistryKey game;
    // Relative paths fold case as paths from the root do.
    EXPECT_EQ(openKey(software.get(), "vantre\\GAME", game), ERROR_SUCCESS);
    RegistryKey deep;
    DWORD disposition = 0;
    // Create relative to an open key also makes missing parents: New and Deep land under SOFTWARE.
    ASSERT_EQ(createKey(software.get(), "New\\Deep", deep, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_TRUE(keyExists("SOFTWARE\\New\\Deep"));

    // An empty path opens the same key once more.
    RegistryKey same;
    ASSERT_EQ(openKey(software.get(), "", same), ERROR_SUCCESS);
    EXPECT_NE(same.get(), software.get());
    // The DWORD 1 in little-endian bytes, written through the second handle, is read back through
    // an open from the root.
    ASSERT_EQ(setValue(same.get(), "v", REG_DWORD, "\x01\0\0\0"s), ERROR_SUCCESS);
    EXPECT_EQ(readValue("SOFTWARE", "v").bytes, "\x01\0\0\0"s);
}

TEST_F(RegistryKeys, KeyNamesKeepTheSpellingTheyWereCreatedWith) {
    // The first create fixes the spellings Software and Vantre; the later path in capitals finds
    // them and adds only Game, so enumeration shows the first spellings.
    createKey(HKEY_LOCAL_MACHINE, "Software\\Vantre");
    createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTRE\\Game");
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{"Software"});
    RegistryKey software;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "SOFTWARE", software), ERROR_SUCCESS);
    EXPECT_EQ(subkeyNames(software.get()), std::vector<std::string>{"Vantre"});
}

TEST_F(RegistryKeys, AnotherMachineRootIsAnotherRegistry) {
    createKey(HKEY_LOCAL_MACHINE, "First");
    {
        // While other lives, calls see its registry and not the fixture's; once it is destroyed
        // they see the fixture's again, where Second was never made.
        standin::TestMachine other;
        EXPECT_FALSE(keyExists("First"));
        createKey(HKEY_LOCAL_MACHINE, "Second");
    }
    EXPECT_TRUE(keyExists("First"));
    EXPECT_FALSE(keyExists("Second"));
}

// ---- Names in code page 932.

TEST_F(RegistryNames, OnlySingleByteLettersFoldForKeysAndValues) {
    struct Row {
        const char* label;
        const char* created;
        const char* lookedUp;
        bool same;
    };
    // Only ASCII letters standing as single bytes fold. A trail byte that equals a letter stays as
    // it is, so ア and ヂ differ only there and remain two names. The 亜a row needs 9F read as a
    // trail byte: taken as a new lead byte, it would swallow the letter, and 亜a would no longer
    // match 亜A.
    const Row rows[] = {
        {"ASCII letters", "Velmorant", "vELMORANT", true},
        {"trail byte that looks like A or a", "ア", "ヂ", false},  // 83 41 and 83 61
        {"trail byte that looks like Z or z", "セ", "ホ", false},  // 83 5A and 83 7A
        {"letters around a double-byte character", "aアb", "AアB", true},
        {"trail byte in the lead byte range", "亜a", "亜A", true},  // 88 9F, then a letter
        {"half-width katakana is single-byte", "ｱa", "ｱA", true},   // B1, then a letter
        {"full-width letters are double-byte", "Ａ", "ａ", false},  // 82 60 and 82 81
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A new machine per row, so rows share no keys.
        standin::TestMachine fresh;
        RegistryKey parent = createKey(HKEY_LOCAL_MACHINE, "Names");
        createKey(parent.get(), row.created);
        RegistryKey found;
        EXPECT_EQ(openKey(parent.get(), row.lookedUp, found),
                  row.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        // Creating the looked-up spelling either finds the same key, leaving one subkey, or makes
        // a second.
        createKey(parent.get(), row.lookedUp);
        EXPECT_EQ(subkeyNames(parent.get()).size(), row.same ? 1u : 2u);

        ASSERT_EQ(setValue(parent.get(), row.created, REG_SZ, "first"), ERROR_SUCCESS);
        EXPECT_EQ(readValue(parent.get(), row.lookedUp).code,
                  row.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        // The second set either overwrites the first value, keeping the created spelling, or adds
        // a second name after it.
        ASSERT_EQ(setValue(parent.get(), row.lookedUp, REG_SZ, "second"), ERROR_SUCCESS);
        std::vector<std::string> expected = {row.created};
        if (!row.same) expected.push_back(row.lookedUp);
        EXPECT_EQ(valueNames(parent.get()), expected);
    }
}

TEST_F(RegistryNames, TrailByte5CIsNotABackslash) {
    struct Row {
        const char* label;
        const char* path;
        std::vector<std::string> names;  // the keys along the path, from the root down
    };
    // ソ is 83 5C and 表 is 95 5C.
    const Row rows[] = {
        {"inside a component", "ソフト\\Sub", {"ソフト", "Sub"}},
        {"at the end of the path", "Data\\表", {"Data", "表"}},
        {"before a trailing backslash", "表\\", {"表"}},
        {"before a real backslash", "ソ\\ソ", {"ソ", "ソ"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        standin::TestMachine fresh;
        createKey(HKEY_LOCAL_MACHINE, row.path);
        EXPECT_TRUE(keyExists(row.path));
        RegistryKey current;
        ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "", current), ERROR_SUCCESS);
        for (const std::string& name : row.names) {
            ASSERT_EQ(subkeyNames(current.get()), std::vector<std::string>{name});
            RegistryKey next;
            ASSERT_EQ(openKey(current.get(), name.c_str(), next), ERROR_SUCCESS);
            current = std::move(next);
        }
        EXPECT_TRUE(subkeyNames(current.get()).empty());
    }
}

// ---- Values.

TEST_F(RegistryValues, KeepTheirTypeAndExactBytes) {
    struct Row {
        const char* label;
        DWORD type;
        std::string bytes;
    };
    // Rows cover text with and without a terminator, empty data, embedded NULs, double-byte text
    // and a type number Windows gives no name; each comes back exactly as stored, never completed
    // with a terminator.
    const Row rows[] = {
        {"text with its terminator", REG_SZ, "C:\\Game\0"s},
        {"text without a terminator", REG_SZ, "abc"s},
        {"zero-length text", REG_SZ, ""s},
        {"zero-length binary", REG_BINARY, ""s},
        {"binary with NULs", REG_BINARY, "\0\x01\0\xff\0"s},
        {"dword", REG_DWORD, "\x2a\0\0\0"s},
        {"code page 932 text", REG_SZ, "ヴェルモラント\0"s},
        {"expandable text", REG_EXPAND_SZ, "%WINDIR%\\x\0"s},
        {"two texts", REG_MULTI_SZ, "a\0b\0\0"s},
        {"a type Windows does not name", 0x4242, "xyz"s},
    };
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Values");
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.label);
        // Names v0, v1, ... in row order; the enumeration below reads index i, so it relies on
        // values coming in creation order.
        std::string name = "v" + std::to_string(i);
        ASSERT_EQ(setValue(key.get(), name.c_str(), row.type, row.bytes), ERROR_SUCCESS);

        // Nothing is written past the data, not even a terminator.
        std::string buffer(row.bytes.size() + 8, '\xCC');
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD type = REG_NONE;
        ASSERT_EQ(RegQueryValueExA(key.get(), name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(size, row.bytes.size());
        EXPECT_EQ(hex(buffer.substr(0, row.bytes.size())), hex(row.bytes));
        EXPECT_EQ(buffer.substr(row.bytes.size()), std::string(8, '\xCC'));

        // 32 bytes hold every name used here with its terminator.
        char enumerated[32];
        DWORD enumeratedSize = sizeof enumerated;
        buffer.assign(row.bytes.size() + 8, '\xCC');
        size = static_cast<DWORD>(buffer.size());
        ASSERT_EQ(RegEnumValueA(key.get(), static_cast<DWORD>(i), enumerated, &enumeratedSize,
                                nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(enumerated, enumeratedSize), name);
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(hex(buffer.substr(0, size)), hex(row.bytes));
    }
}

TEST_F(RegistryValues, SizeProbeAndDataThatDoesNotFit) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Values");
    const std::string stored = "0123456789"s;
    ASSERT_EQ(setValue(key.get(), "v", REG_BINARY, stored), ERROR_SUCCESS);
    struct Row {
        const char* label;
        bool withBuffer;
        DWORD room;
        LONG code;
    };
    // The stored value is 10 bytes. A null buffer is a size probe whatever room is given; with a
    // buffer, room under 10 gives ERROR_MORE_DATA and 10 or more copies the data. In every row
    // size comes back as 10 and the type as REG_BINARY.
    const Row rows[] = {
        {"size probe", false, 0, ERROR_SUCCESS},
        {"size probe ignores the room", false, 100, ERROR_SUCCESS},
        {"no room", true, 0, ERROR_MORE_DATA},
        {"one byte short", true, 9, ERROR_MORE_DATA},
        {"exact room", true, 10, ERROR_SUCCESS},
        {"more room", true, 20, ERROR_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string buffer(32, '\0');
        DWORD size = row.room;
        DWORD type = REG_NONE;
        EXPECT_EQ(RegQueryValueExA(
                      key.get(), "v", nullptr, &type,
                      row.withBuffer ? reinterpret_cast<BYTE*>(buffer.data()) : nullptr, &size),
                  row.code);
        EXPECT_EQ(size, stored.size());
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        // After ERROR_MORE_DATA the buffer's content is not defined here, so it is checked only
        // after a copy.
        if (row.withBuffer && row.code == ERROR_SUCCESS) {
            EXPECT_EQ(buffer.substr(0, 10), stored);
        }
    }
    // Asking for neither type nor data only tells that the value is there.
    EXPECT_EQ(RegQueryValueExA(key.get(), "v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key.get(), "w", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, MissingValuesAndTheDefaultValue) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Values");
    EXPECT_EQ(readValue(key.get(), "missing").code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key.get(), "missing"), ERROR_FILE_NOT_FOUND);
    // A default value never set is missing under both spellings of its name.
    EXPECT_EQ(readValue(key.get(), nullptr).code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readValue(key.get(), "").code, ERROR_FILE_NOT_FOUND);

    // A null name and "" are both the default value.
    ASSERT_EQ(setValue(key.get(), nullptr, REG_SZ, "default\0"s), ERROR_SUCCESS);
    EXPECT_EQ(readValue(key.get(), "").bytes, "default\0"s);
    ASSERT_EQ(setValue(key.get(), "", REG_SZ, "again\0"s), ERROR_SUCCESS);
    EXPECT_EQ(readValue(key.get(), nullptr).bytes, "again\0"s);
    EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{""});

    ASSERT_EQ(setValue(key.get(), "other", REG_SZ, "x"), ERROR_SUCCESS);
    // Deleting the default value by a null name leaves the other value alone and makes the default
    // missing again.
    ASSERT_EQ(RegDeleteValueA(key.get(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(readValue(key.get(), "").code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{"other"});
}

TEST_F(RegistryValues, OverwritingKeepsThePlaceAndTheFirstSpelling) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Values");
    ASSERT_EQ(setValue(key.get(), "Alpha", REG_SZ, "a"), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key.get(), "InstallPath", REG_SZ, "C:\\Old\0"s), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key.get(), "Omega", REG_SZ, "o"), ERROR_SUCCESS);
    // INSTALLPATH matches InstallPath: the value takes the new type and bytes but keeps its place
    // between Alpha and Omega and its first spelling.
    ASSERT_EQ(setValue(key.get(), "INSTALLPATH", REG_BINARY, "\x01\x02"s), ERROR_SUCCESS);

    EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"Alpha", "InstallPath", "Omega"}));
    Value value = readValue(key.get(), "installpath");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value.bytes, "\x01\x02"s);
}

// Subkeys come sorted by name without regard to case, as the hive keeps them; values in the
// order of their creation.
TEST_F(RegistryValues, EnumerationOrders) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Order");
    const std::vector<std::string> names = {"b", "a", "C", "0", "ア"};
    // Folded, "0" (30) comes before the letters, C counts as c and follows b, and ア, with lead
    // byte 83, comes after every ASCII name.
    const std::vector<std::string> sorted = {"0", "a", "b", "C", "ア"};
    for (const std::string& name : names) {
        createKey(key.get(), name.c_str());
        ASSERT_EQ(setValue(key.get(), name.c_str(), REG_SZ, "x"), ERROR_SUCCESS);
    }
    EXPECT_EQ(subkeyNames(key.get()), sorted);
    EXPECT_EQ(valueNames(key.get()), names);

    // A name made again comes last.
    ASSERT_EQ(RegDeleteKeyA(key.get(), "a"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key.get(), "a"), ERROR_SUCCESS);
    createKey(key.get(), "a");
    ASSERT_EQ(setValue(key.get(), "a", REG_SZ, "x"), ERROR_SUCCESS);
    const std::vector<std::string> reordered = {"b", "C", "0", "ア", "a"};
    // Made again, the subkey a returns to its sorted place, while the value a now follows the
    // others.
    EXPECT_EQ(subkeyNames(key.get()), sorted);
    EXPECT_EQ(valueNames(key.get()), reordered);
}

TEST_F(RegistryValues, EnumeratedNamesNeedRoomForTheirTerminator) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Order");
    createKey(key.get(), "Four");
    ASSERT_EQ(setValue(key.get(), "Four", REG_SZ, "x"), ERROR_SUCCESS);
    struct Row {
        const char* label;
        DWORD room;
        LONG code;
        DWORD sizeAfter;
    };
    // Four is four bytes and needs a fifth for its NUL: with room 4 both enumerations answer
    // ERROR_MORE_DATA, and the subkey's size comes back as 4 in every row.
    const Row rows[] = {
        {"no room for the terminator", 4, ERROR_MORE_DATA, 4},
        {"exact room", 5, ERROR_SUCCESS, 4},
        {"more room", 64, ERROR_SUCCESS, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        char name[64];
        DWORD size = row.room;
        EXPECT_EQ(RegEnumKeyExA(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr),
                  row.code);
        EXPECT_EQ(size, row.sizeAfter);
        if (row.code == ERROR_SUCCESS) {
            EXPECT_STREQ(name, "Four");
        }
        size = row.room;
        EXPECT_EQ(RegEnumValueA(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr),
                  row.code);
        if (row.code == ERROR_SUCCESS) {
            EXPECT_STREQ(name, "Four");
        }
    }
    char name[64];
    DWORD size = sizeof name;
    // Index 1 is past the only subkey and the only value.
    EXPECT_EQ(RegEnumKeyExA(key.get(), 1, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    size = sizeof name;
    EXPECT_EQ(RegEnumValueA(key.get(), 1, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// ---- Deleting.

TEST_F(RegistryDelete, OnlyLeafKeysGoAndTheirParentsStay) {
    createKey(HKEY_LOCAL_MACHINE, "A\\B\\C");
    // RegDeleteKeyA takes only a key without subkeys: A and A\B still have children and are
    // refused with ERROR_ACCESS_DENIED.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\B"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(keyExists("A\\B\\C"));

    // The path folds case, and deleting C leaves its parent B.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "a\\b\\c"), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists("A\\B\\C"));
    EXPECT_TRUE(keyExists("A\\B"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\B\\C"), ERROR_FILE_NOT_FOUND);
    // A missing parent also answers ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Missing\\C"), ERROR_FILE_NOT_FOUND);

    // Relative to an open key, and the open key itself by an empty path.
    RegistryKey a;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "A", a), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(a.get(), "B"), ERROR_SUCCESS);
    // With B gone A has no subkeys, so the empty path relative to the handle deletes A itself.
    EXPECT_EQ(RegDeleteKeyA(a.get(), ""), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists("A"));

    // The root itself cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryDelete, ADeletedKeyTakesItsValuesWithIt) {
    {
        // The inner scope closes the handle before the key is deleted.
        RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Gone");
        ASSERT_EQ(setValue(key.get(), "v", REG_SZ, "x"), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Gone"), ERROR_SUCCESS);
    RegistryKey again;
    DWORD disposition = 0;
    // Made again, the key is new: the disposition says so and none of the old values came back.
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, "Gone", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(readValue(again.get(), "v").code, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(valueNames(again.get()).empty());
}

TEST_F(RegistryDelete, AKeyDeletedWhileOpenAnswersKeyDeleted) {
    createKey(HKEY_LOCAL_MACHINE, "A\\B");
    RegistryKey stale;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "A\\B", stale), ERROR_SUCCESS);
    // stale is opened and used before the deletion, so it was a working handle.
    ASSERT_EQ(setValue(stale.get(), "v", REG_SZ, "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\B"), ERROR_SUCCESS);
    // The same path made again is another key; the stale handle does not follow it.
    RegistryKey remade = createKey(HKEY_LOCAL_MACHINE, "A\\B");
    ASSERT_EQ(setValue(remade.get(), "v", REG_SZ, "y"), ERROR_SUCCESS);
    createKey(remade.get(), "Sub");

    // Every key call through stale answers ERROR_KEY_DELETED, even where the remade key could
    // serve it, as with opening Sub.
    std::vector<KeyCall> rows = keyCalls();
    rows.push_back({"RegOpenKeyExA of a subkey", [](HKEY key) {
                        RegistryKey k;
                        return openKey(key, "Sub", k);
                    }});
    for (const KeyCall& row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(row.call(stale.get()), ERROR_KEY_DELETED);
    }
    // Nothing done through stale touched the new key, and closing stale still succeeds.
    EXPECT_EQ(readValue(remade.get(), "v").bytes, "y");
    EXPECT_EQ(subkeyNames(remade.get()), std::vector<std::string>{"Sub"});
    EXPECT_EQ(stale.close(), ERROR_SUCCESS);
}

// ---- The database file.

TEST_F(RegistryStorage, ADamagedFileFailsEveryCallWithBadDb) {
    struct Damage {
        const char* label;
        std::function<void(const standin::TestMachine&)> apply;
    };
    // Three damages to registry.db: overwritten with bytes that are no database, cut to its first
    // 4096 bytes, and replaced by a folder.
    const Damage damages[] = {
        {"garbage bytes",
         [](const standin::TestMachine& m) {
             std::string garbage;
             for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(i * 7 + 3);
             m.writeFile("registry.db", garbage);
         }},
        {"cut short",
         [](const standin::TestMachine& m) {
             m.writeFile("registry.db", m.readFile("registry.db").substr(0, 4096));
         }},
        {"a folder in its place",
         [](const standin::TestMachine& m) {
             std::filesystem::remove(m.path("registry.db"));
             std::filesystem::create_directory(m.path("registry.db"));
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.label);
        // A new machine per damage; the key is opened and filled before the damage, so the calls
        // go through a handle taken while the file was whole.
        standin::TestMachine fresh;
        RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "A");
        ASSERT_EQ(setValue(key.get(), "v", REG_SZ, "x"), ERROR_SUCCESS);
        for (int i = 0; i < 40; ++i) {
            createKey(key.get(), ("S\\" + std::to_string(i)).c_str());
        }
        damage.apply(fresh);
        std::string damaged = fresh.readFile("registry.db");
        for (const KeyCall& call : keyCalls()) {
            SCOPED_TRACE(call.operation);
            // Each call gets its own capture, and its message on standard error must name the full
            // path of the damaged file.
            StderrCapture capture(fresh.path("stderr.txt"));
            EXPECT_EQ(call.call(key.get()), ERROR_BADDB);
            EXPECT_NE(capture.text().find(fresh.path("registry.db")), std::string::npos);
        }
        // The damaged file is left for someone to look at, not replaced.
        EXPECT_EQ(fresh.readFile("registry.db"), damaged);
        // Closing the handle still succeeds on a damaged file.
        EXPECT_EQ(key.close(), ERROR_SUCCESS);
    }
}

TEST_F(RegistryStorage, InjectedFailuresComeFromTheSettingsFile) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "A");
    createKey(key.get(), "S");
    ASSERT_EQ(setValue(key.get(), "v", REG_SZ, "kept"), ERROR_SUCCESS);
    std::vector<HKEY> unclosed;  // handles whose closing was failed on purpose
    std::vector<KeyCall> rows = keyCalls();
    // The close row opens one more handle on the key and closes that, so failing the close never
    // touches the test's own key; a handle whose close was failed is kept to be closed later.
    rows.push_back({"RegCloseKey", [&unclosed](HKEY key) {
                        HKEY extra = nullptr;
                        RegOpenKeyExA(key, "", 0, KEY_READ, &extra);
                        LONG code = RegCloseKey(extra);
                        if (code != ERROR_SUCCESS) unclosed.push_back(extra);
                        return code;
                    }});
    for (const KeyCall& row : rows) {
        SCOPED_TRACE(row.operation);
        // A settings line "fail <call> <code>" makes that call return the code; with the file
        // emptied the same call on the same key succeeds again.
        machine.writeFile("settings", "fail "s + row.operation + " 1234\n");
        EXPECT_EQ(row.call(key.get()), 1234);
        machine.writeFile("settings", "");
        // A handle whose closing failed is still open.
        for (HKEY handle : std::exchange(unclosed, {}))
            EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
        EXPECT_EQ(row.call(key.get()), ERROR_SUCCESS);
    }
}

TEST_F(RegistryStorage, AFailedSetChangesNothing) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "A");
    ASSERT_EQ(setValue(key.get(), "v", REG_SZ, "kept"), ERROR_SUCCESS);
    // 5 is the number of ERROR_ACCESS_DENIED, so the injected result reads back as that code;
    // neither the overwrite nor the new value lands.
    machine.writeFile("settings", "fail RegSetValueExA 5\n");
    EXPECT_EQ(setValue(key.get(), "v", REG_SZ, "lost"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(setValue(key.get(), "w", REG_SZ, "lost"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readValue(key.get(), "v").bytes, "kept");
    EXPECT_EQ(readValue(key.get(), "w").code, ERROR_FILE_NOT_FOUND);

    // Without a result the line fails the call with access denied.
    machine.writeFile("settings", "fail RegSetValueExA\n");
    EXPECT_EQ(setValue(key.get(), "v", REG_SZ, "lost"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readValue(key.get(), "v").bytes, "kept");
}

// Runs `work` in a child process; the child's exit status is 0 when `work` returns true.
pid_t startChild(const std::function<bool()>& work) {
    // Flushing every stdio stream before fork keeps buffered output from being written once by
    // each process; the child leaves by _exit, and a failed fork hands -1 to the caller.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) _exit(work() ? 0 : 1);
    return child;
}

// -1 when waitpid fails or the child did not exit normally, as after SIGKILL.
int waitForChild(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryStorage, TwoProcessesWriteAtTheSameTime) {
    createKey(HKEY_LOCAL_MACHINE, "Shared");
    const int kWrites = 25;
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        // Each writer makes its own keys, "0-i" or "1-i", holding that name as their value, while
        // the other writer runs; a child reports any failed call by exiting 1.
        children.push_back(startChild([writer] {
            for (int i = 0; i < kWrites; ++i) {
                std::string name = std::to_string(writer) + "-" + std::to_string(i);
                RegistryKey key;
                if (createKey(HKEY_LOCAL_MACHINE, ("Shared\\" + name).c_str(), key) !=
                        ERROR_SUCCESS ||
                    setValue(key.get(), "writer", REG_SZ, name) != ERROR_SUCCESS) {
                    return false;
                }
            }
            return true;
        }));
    }
    for (pid_t child : children) {
        EXPECT_GT(child, 0) << "cannot start a writer";
        if (child > 0) {
            EXPECT_EQ(waitForChild(child), 0);
        }
    }
    // Contents are not checked when a writer failed or could not start.
    if (HasFailure()) return;

    RegistryKey shared;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "Shared", shared), ERROR_SUCCESS);
    // 2 × 25 = 50 keys, each with its own writer's value, show that neither process lost the
    // other's changes.
    EXPECT_EQ(subkeyNames(shared.get()).size(), 2u * kWrites);
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kWrites; ++i) {
            std::string name = std::to_string(writer) + "-" + std::to_string(i);
            EXPECT_EQ(readValue(("Shared\\" + name).c_str(), "writer").bytes, name);
        }
    }
}

TEST_F(RegistryStorage, AKilledWriterLosesNoFinishedChange) {
    RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "Journal");
    int confirmations[2];
    ASSERT_EQ(pipe(confirmations), 0);
    HKEY handle = key.get();
    // The child inherits the key handle through fork. It sets v0, v1, ..., each holding the four
    // bytes of its own i, and writes i to the pipe only after the set returned, so every
    // confirmation stands for a finished change.
    pid_t child = startChild([&] {
        close(confirmations[0]);
        for (uint32_t i = 0;; ++i) {
            std::string name = "v" + std::to_string(i);
            std::string data(reinterpret_cast<const char*>(&i), sizeof i);
            if (setValue(handle, name.c_str(), REG_DWORD, data) != ERROR_SUCCESS) return false;
            if (write(confirmations[1], &i, sizeof i) != sizeof i) return false;
        }
    });
    // The parent closes its write end so the drain below ends at end of file once the child is
    // gone.
    close(confirmations[1]);
    if (child <= 0) {
        close(confirmations[0]);
        FAIL() << "cannot start the writer";
    }
    uint32_t confirmed = 0;
    uint32_t received = 0;
    // Waits for 30 confirmations, then kills the writer wherever it has got to.
    while (confirmed < 30 &&
           read(confirmations[0], &received, sizeof received) == sizeof received) {
        ++confirmed;
    }
    // SIGKILL ends the writer without warning, possibly in the middle of a set; confirmations
    // already in the pipe are drained and counted after it.
    kill(child, SIGKILL);
    EXPECT_EQ(waitForChild(child), -1) << "the writer stopped by itself";
    while (read(confirmations[0], &received, sizeof received) == sizeof received) ++confirmed;
    close(confirmations[0]);

    ASSERT_GE(confirmed, 30u);
    for (uint32_t i = 0; i < confirmed; ++i) {
        std::string name = "v" + std::to_string(i);
        SCOPED_TRACE(name);
        Value value = readValue(key.get(), name.c_str());
        ASSERT_EQ(value.code, ERROR_SUCCESS);
        EXPECT_EQ(value.bytes, std::string(reinterpret_cast<const char*>(&i), sizeof i));
    }
    // At most the change under way when the writer died is there beyond them, and whole.
    std::vector<std::string> names = valueNames(key.get());
    EXPECT_GE(names.size(), confirmed);
    EXPECT_LE(names.size(), confirmed + 1);
    // The registry still takes a write after its writer died mid-change.
    EXPECT_EQ(setValue(key.get(), "after", REG_SZ, "x"), ERROR_SUCCESS);
}

// ---- The reg tool.

TEST_F(RegistryTool, AddsQueriesAndDeletesAJapaneseKey) {
    const std::string key = utf8(u8"HKLM\\SOFTWARE\\VANTRE\\ヴェルモラント");
    // The tool gets UTF-8 arguments, as from a shell, and stores the text in code page 932 with a
    // terminator, as the bytes read back show.
    RegRun run = runReg(machine, {"add", key, "/v", "InstallPath", "/d", utf8(u8"C:\\ゲーム")});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.out, kSuccessLine);

    // This process sees what the other one wrote, in code page 932.
    Value value = readValue("SOFTWARE\\VANTRE\\ヴェルモラント", "InstallPath");
    ASSERT_EQ(value.code, ERROR_SUCCESS);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(hex(value.bytes), hex("C:\\ゲーム\0"s));

    // A whole-key query prints a blank line, the key with its root spelled out, then each value
    // indented as name, type and data, turned back into UTF-8.
    run = runReg(machine, {"query", key});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.out, utf8(u8"\nHKEY_LOCAL_MACHINE\\SOFTWARE\\VANTRE\\ヴェルモラント\n"
                            u8"    InstallPath    REG_SZ    C:\\ゲーム\n"));

    // delete with /f removes the key and leaves its parent; a later query exits 1 with the
    // not-found line on standard error.
    run = runReg(machine, {"delete", key, "/f"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.out, kSuccessLine);
    EXPECT_FALSE(keyExists("SOFTWARE\\VANTRE\\ヴェルモラント"));
    EXPECT_TRUE(keyExists("SOFTWARE\\VANTRE"));

    run = runReg(machine, {"query", key});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, kNotFoundLine);
}

TEST_F(RegistryTool, StoresAndShowsEachType) {
    struct Row {
        const char* label;
        std::vector<std::string> typeAndData;
        DWORD type;
        std::string bytes;
        std::string shown;  // the query line
    };
    // REG_SZ is the default type and gets a terminator, so empty text is one NUL. A dword is read
    // as decimal or 0x hex and stored little-endian, 42 as 2a 00 00 00 and shown as 0x2a; the type
    // name folds case. Binary data is hex digits of either case and is shown back in capitals.
    const Row rows[] = {
        {"text", {"/t", "REG_SZ", "/d", "a b"}, REG_SZ, "a b\0"s, "    v    REG_SZ    a b\n"},
        {"text by default", {"/d", "x"}, REG_SZ, "x\0"s, "    v    REG_SZ    x\n"},
        {"empty text", {"/t", "REG_SZ"}, REG_SZ, "\0"s, "    v    REG_SZ    \n"},
        {"Japanese text",
         {"/d", utf8(u8"ヴェルモラント")},
         REG_SZ,
         "ヴェルモラント\0"s,
         utf8(u8"    v    REG_SZ    ヴェルモラント\n")},
        {"expandable text",
         {"/t", "REG_EXPAND_SZ", "/d", "%WINDIR%"},
         REG_EXPAND_SZ,
         "%WINDIR%\0"s,
         "    v    REG_EXPAND_SZ    %WINDIR%\n"},
        {"decimal dword",
         {"/t", "REG_DWORD", "/d", "42"},
         REG_DWORD,
         "\x2a\0\0\0"s,
         "    v    REG_DWORD    0x2a\n"},
        {"hex dword",
         {"/t", "reg_dword", "/d", "0xDEADBEEF"},
         REG_DWORD,
         "\xef\xbe\xad\xde"s,
         "    v    REG_DWORD    0xdeadbeef\n"},
        {"binary",
         {"/t", "REG_BINARY", "/d", "00ff0A00"},
         REG_BINARY,
         "\x00\xff\x0a\x00"s,
         "    v    REG_BINARY    00FF0A00\n"},
        {"empty binary",
         {"/t", "REG_BINARY", "/d", ""},
         REG_BINARY,
         ""s,
         "    v    REG_BINARY    \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // /f lets every row replace the same value v.
        std::vector<std::string> arguments = {"add", "HKLM\\T", "/v", "v", "/f"};
        arguments.insert(arguments.end(), row.typeAndData.begin(), row.typeAndData.end());
        RegRun run = runReg(machine, arguments);
        ASSERT_EQ(run.exitCode, 0) << describe(run);

        Value value = readValue("T", "v");
        EXPECT_EQ(value.type, row.type);
        EXPECT_EQ(hex(value.bytes), hex(row.bytes));

        run = runReg(machine, {"query", "HKLM\\T", "/v", "v"});
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        // A single-value query ends with a blank line.
        EXPECT_EQ(run.out, "\nHKEY_LOCAL_MACHINE\\T\n" + row.shown + "\n");
    }
}

TEST_F(RegistryTool, ShowsWhatThisProcessWrote) {
    {
        RegistryKey key = createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\T");
        ASSERT_EQ(setValue(key.get(), "Bin", REG_BINARY, "\0\x01\xfe\0"s), ERROR_SUCCESS);
        ASSERT_EQ(setValue(key.get(), "Text", REG_SZ, "abc"), ERROR_SUCCESS);
        ASSERT_EQ(setValue(key.get(), nullptr, REG_SZ, "def\0ghi\0"s), ERROR_SUCCESS);
        ASSERT_EQ(setValue(key.get(), "Odd", REG_DWORD, "\x01\x02"s), ERROR_SUCCESS);
        ASSERT_EQ(setValue(key.get(), "Many", REG_MULTI_SZ, "a\0b\0\0"s), ERROR_SUCCESS);
        createKey(key.get(), "Sub");
        createKey(key.get(), "ソフト");
    }
    // The query path is lower case with a trailing backslash; the heading keeps that spelling,
    // drops the backslash and spells the root out.
    RegRun run = runReg(machine, {"query", "hklm\\software\\t\\"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // Values come in creation order: binary as capital hex, REG_SZ text without a terminator as it
    // is, the default value as (Default) up to its first NUL, a two-byte REG_DWORD as hex bytes,
    // and REG_MULTI_SZ as hex bytes; subkeys follow after a blank line, sorted.
    EXPECT_EQ(run.out, utf8(u8"\n"
                            u8"HKEY_LOCAL_MACHINE\\software\\t\n"
                            u8"    Bin    REG_BINARY    0001FE00\n"
                            u8"    Text    REG_SZ    abc\n"
                            u8"    (Default)    REG_SZ    def\n"
                            u8"    Odd    REG_DWORD    0102\n"
                            u8"    Many    REG_MULTI_SZ    6100620000\n"
                            u8"\n"
                            u8"HKEY_LOCAL_MACHINE\\software\\t\\Sub\n"
                            u8"HKEY_LOCAL_MACHINE\\software\\t\\ソフト\n"));

    // /ve shows only the default value.
    run = runReg(machine, {"query", "HKLM\\SOFTWARE\\T", "/ve"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\T\n    (Default)    REG_SZ    def\n\n");
}

TEST_F(RegistryTool, ReplacingAValueNeedsForce) {
    ASSERT_EQ(runReg(machine, {"add", "HKLM\\T", "/v", "v", "/d", "one"}).exitCode, 0);
    // V names the existing value v, so without /f the add is refused, the message mentions /f and
    // the old data stays.
    RegRun run = runReg(machine, {"add", "HKLM\\T", "/v", "V", "/d", "two"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_NE(run.err.find("/f"), std::string::npos) << run.err;
    EXPECT_EQ(readValue("T", "v").bytes, "one\0"s);

    run = runReg(machine, {"add", "HKLM\\T", "/v", "V", "/d", "two", "/f"});
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(readValue("T", "v").bytes, "two\0"s);
}

TEST_F(RegistryTool, DeletingNeedsForceAndTakesTheWholeTree) {
    {
        RegistryKey top = createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Top");
        ASSERT_EQ(setValue(top.get(), "a", REG_SZ, "x"), ERROR_SUCCESS);
        ASSERT_EQ(setValue(top.get(), "b", REG_SZ, "x"), ERROR_SUCCESS);
        for (const char* path : {"One\\Two\\Three", "One\\Second", "Other"}) {
            RegistryKey sub = createKey(top.get(), path);
            ASSERT_EQ(setValue(sub.get(), "v", REG_SZ, "x"), ERROR_SUCCESS);
        }
    }
    struct Row {
        const char* label;
        std::vector<std::string> arguments;
        int exitCode;
        std::function<void()> check;
    };
    // The rows run in order on one tree, each check seeing what earlier rows left. Without /f
    // nothing is deleted; a missing key or value and the root itself fail. /v folds case, /va
    // clears one key's values but not its subkeys', and deleting a key takes its whole subtree,
    // unlike RegDeleteKeyA.
    const Row rows[] = {
        {"a key without /f",
         {"delete", "HKLM\\SOFTWARE\\Top"},
         1,
         [] { EXPECT_TRUE(keyExists("SOFTWARE\\Top\\One\\Two\\Three")); }},
        {"a value without /f",
         {"delete", "HKLM\\SOFTWARE\\Top", "/v", "a"},
         1,
         [] { EXPECT_EQ(readValue("SOFTWARE\\Top", "a").code, ERROR_SUCCESS); }},
        {"a missing value", {"delete", "HKLM\\SOFTWARE\\Top", "/v", "zz", "/f"}, 1, [] {}},
        {"a missing key", {"delete", "HKLM\\SOFTWARE\\Nope", "/f"}, 1, [] {}},
        {"the root", {"delete", "HKLM", "/f"}, 1, [] { EXPECT_TRUE(keyExists("SOFTWARE\\Top")); }},
        {"one value",
         {"delete", "HKLM\\SOFTWARE\\Top", "/v", "A", "/f"},
         0,
         [] {
             EXPECT_EQ(readValue("SOFTWARE\\Top", "a").code, ERROR_FILE_NOT_FOUND);
             EXPECT_EQ(readValue("SOFTWARE\\Top", "b").code, ERROR_SUCCESS);
         }},
        {"all values",
         {"delete", "HKLM\\SOFTWARE\\Top\\One\\Second", "/va", "/f"},
         0,
         [] {
             EXPECT_EQ(readValue("SOFTWARE\\Top\\One\\Second", "v").code, ERROR_FILE_NOT_FOUND);
             EXPECT_EQ(readValue("SOFTWARE\\Top\\One\\Two\\Three", "v").code, ERROR_SUCCESS);
         }},
        {"a subtree",
         {"delete", "HKLM\\SOFTWARE\\Top\\One", "/f"},
         0,
         [] {
             EXPECT_FALSE(keyExists("SOFTWARE\\Top\\One"));
             EXPECT_TRUE(keyExists("SOFTWARE\\Top\\Other"));
         }},
        {"the rest",
         {"delete", "HKLM\\SOFTWARE\\Top", "/f"},
         0,
         [] {
             EXPECT_FALSE(keyExists("SOFTWARE\\Top"));
             EXPECT_TRUE(keyExists("SOFTWARE"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RegRun run = runReg(machine, row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << describe(run);
        // Success prints the success line and nothing on standard error; a failure prints nothing
        // on standard output and something on standard error.
        EXPECT_EQ(run.out, row.exitCode == 0 ? kSuccessLine : "");
        EXPECT_EQ(run.err.empty(), row.exitCode == 0) << run.err;
        row.check();
    }
}

TEST_F(RegistryTool, CommandLinesAndExitCodes) {
    struct Row {
        const char* label;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;  // expected somewhere in standard output
        std::string err;  // expected somewhere in standard error
    };
    // Rows are malformed command lines, data the type cannot hold (4294967296 is one past the
    // largest DWORD), text with no code page 932 form, and missing targets, each exiting 1 with
    // the text shown in its error. Operations and switches fold case, take - as well as /, and
    // accept the root spelled out.
    const Row rows[] = {
        {"help", {"/?"}, 0, "Usage:", ""},
        {"nothing", {}, 1, "", "Usage:"},
        {"unknown operation", {"frobnicate", "HKLM\\X"}, 1, "", "Usage:"},
        {"no key", {"add"}, 1, "", "Usage:"},
        {"another root", {"add", "HKCU\\Software"}, 1, "", "Usage:"},
        {"/v without a name", {"add", "HKLM\\X", "/v"}, 1, "", "Usage:"},
        {"/v and /ve", {"add", "HKLM\\X", "/v", "a", "/ve"}, 1, "", "Usage:"},
        {"/d without a value", {"add", "HKLM\\X", "/d", "x"}, 1, "", "Usage:"},
        {"a switch query does not take", {"query", "HKLM\\X", "/f"}, 1, "", "Usage:"},
        {"/va for add", {"add", "HKLM\\X", "/va"}, 1, "", "Usage:"},
        {"an unknown type", {"add", "HKLM\\X", "/v", "a", "/t", "REG_QWORD"}, 1, "", "REG_QWORD"},
        {"a dword too big",
         {"add", "HKLM\\X", "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"},
         1,
         "",
         "REG_DWORD"},
        {"a negative dword",
         {"add", "HKLM\\X", "/v", "a", "/t", "REG_DWORD", "/d", "-1"},
         1,
         "",
         "REG_DWORD"},
        {"a dword with letters",
         {"add", "HKLM\\X", "/v", "a", "/t", "REG_DWORD", "/d", "12ab"},
         1,
         "",
         "REG_DWORD"},
        {"odd hex digits",
         {"add", "HKLM\\X", "/v", "a", "/t", "REG_BINARY", "/d", "abc"},
         1,
         "",
         "REG_BINARY"},
        {"not hex",
         {"add", "HKLM\\X", "/v", "a", "/t", "REG_BINARY", "/d", "zz"},
         1,
         "",
         "REG_BINARY"},
        {"text outside code page 932", {"add", "HKLM\\X", "/v", utf8(u8"😀")}, 1, "", "932"},
        {"a missing key", {"query", "HKLM\\Missing"}, 1, "", kNotFoundLine},
        {"a missing value", {"query", "HKLM", "/v", "missing"}, 1, "", kNotFoundLine},
        {"a key alone", {"add", "HKLM\\X"}, 0, kSuccessLine, ""},
        {"another spelling",
         {"ADD", "hkey_local_machine\\X", "-V", "a", "-D", "b"},
         0,
         kSuccessLine,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RegRun run = runReg(machine, row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << describe(run);
        // find of an empty string matches at 0, so an empty expectation checks nothing.
        EXPECT_NE(run.out.find(row.out), std::string::npos) << describe(run);
        EXPECT_NE(run.err.find(row.err), std::string::npos) << describe(run);
        // Failures write nothing; the last row is the one that sets the value.
        if (row.exitCode != 0) {
            EXPECT_EQ(readValue("X", "a").code, ERROR_FILE_NOT_FOUND);
        }
    }
    // After all rows only the last one has set a, to b with its terminator.
    EXPECT_EQ(readValue("X", "a").bytes, "b\0"s);
}

// What a folder holds, every name below it, sorted; empty for a folder that is not there.
std::vector<std::string> namesBelow(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // The error_code overload makes a folder that is not there yield no entries instead of
    // throwing.
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    // Sorted so the comparison does not depend on the order of the walk.
    std::sort(names.begin(), names.end());
    return names;
}

// A query or a deletion where there is nothing changes nothing: a folder that is no machine (a
// mistyped WINDOWS_ROOT) is told and stays as it was, and a machine whose registry was never
// written answers from an empty registry and gets no registry file. Only add makes a machine.
TEST_F(RegistryTool, QueriesAndDeletionsMakeNothing) {
    const std::string missing = machine.path("typo");
    const std::string empty = machine.path("empty");
    const std::string fresh = machine.path("fresh");
    std::filesystem::create_directory(empty);
    // fresh holds only a drives file, which is enough for the tool to treat it as a machine; empty
    // is a bare folder, and typo does not exist.
    machine.writeFile("fresh/drives", "c: fixed \"\" drive_c\n");
    const std::string noMachine = "ERROR: There is no machine at ";
    struct Row {
        std::string root;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;  // the whole of standard output
        std::string err;  // expected in standard error
    };
    // A folder that is no machine is named in the error followed by a space; a fresh machine
    // answers not found, and its root shows as an empty key with an unset default.
    const Row rows[] = {
        {missing, {"query", "HKLM\\SOFTWARE\\X"}, 1, "", noMachine + missing + " "},
        {missing, {"query", "HKLM"}, 1, "", noMachine + missing + " "},
        {missing, {"delete", "HKLM\\X", "/f"}, 1, "", noMachine + missing + " "},
        {empty, {"query", "HKLM\\SOFTWARE\\X", "/v", "Dir"}, 1, "", noMachine + empty + " "},
        {empty, {"delete", "HKLM\\X", "/va", "/f"}, 1, "", noMachine + empty + " "},
        {fresh, {"query", "HKLM\\SOFTWARE\\X"}, 1, "", kNotFoundLine},
        {fresh, {"query", "HKLM", "/v", "Dir"}, 1, "", kNotFoundLine},
        {fresh, {"query", "HKLM"}, 0, "\nHKEY_LOCAL_MACHINE\n", ""},
        {fresh,
         {"query", "HKLM", "/ve"},
         0,
         "\nHKEY_LOCAL_MACHINE\n    (Default)    REG_SZ    (value not set)\n\n",
         ""},
        {fresh, {"delete", "HKLM\\X", "/f"}, 1, "", kNotFoundLine},
        {fresh, {"delete", "HKLM\\X", "/v", "Dir", "/f"}, 1, "", kNotFoundLine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.root + ": " + row.arguments[0] + " " + row.arguments[1]);
        std::vector<std::string> before = namesBelow(row.root);
        // WINDOWS_ROOT picks the machine the tool works on, and runReg passes the environment on;
        // it is set back to the fixture's root right after the run.
        setenv("WINDOWS_ROOT", row.root.c_str(), 1);
        RegRun run = runReg(machine, row.arguments);
        setenv("WINDOWS_ROOT", machine.root.c_str(), 1);
        EXPECT_EQ(run.exitCode, row.exitCode) << describe(run);
        EXPECT_EQ(run.out, row.out) << describe(run);
        EXPECT_NE(run.err.find(row.err), std::string::npos) << describe(run);
        // Nothing was created or removed below the root.
        EXPECT_EQ(namesBelow(row.root), before);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));

    setenv("WINDOWS_ROOT", missing.c_str(), 1);
    // add at the path that did not exist makes a machine there, with a drives file, and a query in
    // that machine finds the value.
    RegRun added = runReg(machine, {"add", "HKLM\\SOFTWARE\\X", "/v", "Dir", "/d", "c:\\Game"});
    RegRun queried = runReg(machine, {"query", "HKLM\\SOFTWARE\\X", "/v", "Dir"});
    setenv("WINDOWS_ROOT", machine.root.c_str(), 1);
    EXPECT_EQ(added.exitCode, 0) << describe(added);
    EXPECT_TRUE(std::filesystem::exists(missing + "/drives"));
    EXPECT_EQ(queried.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\X\n    Dir    REG_SZ    c:\\Game\n\n")
        << describe(queried);
}

// A power cut in another process, through the machine's settings: at the tool's end, or at its
// setting of the value after it made the key, the registry keeps what the state keeps of changes
// nobody flushed.
TEST_F(RegistryTool, APowerCutLosesWhatTheToolNeverFlushed) {
    struct Row {
        const char* settings;
        int exitCode;  // -1: ended by the cut
        bool keyKept, valueKept;
    };
    // At the tool's exit, seed 0 loses both the key and the value and seed 1 keeps both. With the
    // cut at RegSetValueExA the tool does not exit normally (-1) and the value is lost, while seed
    // 1 keeps the key made before it.
    const Row rows[] = {
        {"powercut exit seed 0\n", 0, false, false},
        {"powercut exit seed 1\n", 0, true, true},
        {"powercut RegSetValueExA 1 seed 0\n", -1, false, false},
        {"powercut RegSetValueExA 1 seed 1\n", -1, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        standin::TestMachine fresh;
        // SOFTWARE is made by this process before the settings are written, and every row expects
        // it to survive the cut.
        createKey(HKEY_LOCAL_MACHINE, "SOFTWARE");
        fresh.writeFile("settings", row.settings);
        RegRun run = runReg(fresh, {"add", "HKLM\\SOFTWARE\\Cut", "/v", "v", "/d", "x"});
        // The settings are removed before the checks, so they apply only to the tool's run.
        std::filesystem::remove(fresh.path("settings"));
        EXPECT_EQ(run.exitCode, row.exitCode) << describe(run);
        EXPECT_EQ(keyExists("SOFTWARE\\Cut"), row.keyKept);
        EXPECT_EQ(readValue("SOFTWARE\\Cut", "v").code,
                  row.valueKept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(keyExists("SOFTWARE"));
    }
}

TEST_F(RegistryTool, ReportsADamagedFile) {
    createKey(HKEY_LOCAL_MACHINE, "X");
    // registry.db is overwritten after a key exists, so every operation meets the damaged file;
    // each must exit 1 and name the file's path on standard error.
    machine.writeFile("registry.db", std::string(2048, 'x'));
    const std::vector<std::string> commandLines[] = {
        {"add", "HKLM\\X", "/v", "a", "/f"},
        {"query", "HKLM\\X"},
        {"delete", "HKLM\\X", "/f"},
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        SCOPED_TRACE(arguments[0]);
        RegRun run = runReg(machine, arguments);
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_NE(run.err.find(machine.path("registry.db")), std::string::npos) << run.err;
    }
}

}  // namespace
