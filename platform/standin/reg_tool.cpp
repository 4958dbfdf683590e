// reg: adds, queries and deletes keys and values in the registry of the stand-in machine at
// $WINDOWS_ROOT, with the command line of Windows' reg.exe. Arguments are UTF-8 and become code
// page 932 in the registry; what is printed is UTF-8 again.
#include "platform/standin/reg_tool.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owners.h"
#include "platform/registry.h"
#include "platform/standin/machine.h"

namespace {

// The help text goes to standard output for a lone /? or -?, and to standard error after every
// syntax complaint. It states the rules that readArguments and the operations below enforce.
const char kUsage[] =
    "Usage:\n"
    "  reg add    <key> [/v <name> | /ve] [/t <type>] [/d <data>] [/f]\n"
    "  reg query  <key> [/v <name> | /ve]\n"
    "  reg delete <key> [/v <name> | /ve | /va] [/f]\n"
    "\n"
    "  <key>   HKLM\\<subkey> or HKEY_LOCAL_MACHINE\\<subkey>, in the machine at $WINDOWS_ROOT\n"
    "          (add makes the machine where there is none; query and delete make nothing)\n"
    "  /v      the value <name>; /ve the default value; /va (delete) every value of the key\n"
    "  /t      REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD or REG_BINARY\n"
    "  /d      the data: text; for REG_DWORD a number, decimal or 0x hex; for REG_BINARY\n"
    "          hex digits, two a byte (\"0a0b\")\n"
    "  /f      this tool never asks for confirmation: replacing an existing value and\n"
    "          deleting need /f, and without it the tool refuses and exits with 1\n"
    "\n"
    "Exit code 0 on success, 1 on failure.\n";

// Printed for ERROR_FILE_NOT_FOUND, whether the key or a value is missing, and for any delete on a
// machine whose registry file does not exist yet.
const char kNotFound[] =
    "ERROR: The system was unable to find the specified registry key or value.";

// Every path through runRegTool returns one of these two. Syntax errors, registry errors and
// refusals for lack of /f all end with kFailure.
enum ExitCode { kSuccess = 0, kFailure = 1 };

// Filled by readArguments and then only read. The subkey, value name and data are already in code
// page 932 here; only keyDisplay stays UTF-8, for printing.
struct Options {
    std::string operation;                 // add, query or delete
    std::string keyDisplay;                // HKEY_LOCAL_MACHINE\... in UTF-8, as printed
    std::string subKey;                    // code page 932
    std::optional<std::string> valueName;  // code page 932; "" for /ve
    // Set only by /va, which readArguments accepts only for delete and never together with
    // valueName.
    bool allValues = false;
    // The /t text exactly as given; add checks it against the four writable types with typeNamed.
    std::optional<std::string> type;
    std::optional<std::string> data;  // code page 932
    bool force = false;
};

// Compares byte for byte, folding only ASCII a to z to upper case. So "hklm" equals "HKLM", while
// bytes above 0x7F, such as code page 932 lead bytes, must match exactly.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The complaint, a blank line and the whole usage go to standard error; the caller returns this 1
// as the exit code.
int usageError(const std::string& complaint) {
    fprintf(stderr, "ERROR: Invalid syntax. %s\n\n%s", complaint.c_str(), kUsage);
    return kFailure;
}

int failure(const std::string& message) {
    fprintf(stderr, "%s\n", message.c_str());
    return kFailure;
}

// Turns a registry error code into reg.exe-style text; a code not listed is printed as its decimal
// number. Always returns kFailure.
int registryFailure(LONG code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: return failure(kNotFound);
        case ERROR_ACCESS_DENIED: return failure("ERROR: Access is denied.");
        case ERROR_BAD_PATHNAME: return failure("ERROR: Invalid key name.");
        case ERROR_BADDB: return failure("ERROR: The configuration registry database is corrupt.");
        default:
            return failure("ERROR: The registry call failed with error " + std::to_string(code) +
                           ".");
    }
}

int succeeded() {
    printf("The operation completed successfully.\n");
    return kSuccess;
}

// Bytes that are not valid code page 932 are printed unconverted instead of failing, so a query
// always shows something.
std::string toUtf8(std::string_view cp932) {
    std::string utf8;
    return standin::cp932ToUtf8(cp932, utf8) ? utf8 : std::string(cp932);
}

// ---- The command line.

bool isSwitch(const std::string& argument, std::string_view name) {
    // The argument must be exactly one character longer than the name, so "/ve" never matches "v".
    // Both '/' and '-' lead a switch and the letters fold case, so "-VE" is /ve.
    return argument.size() == name.size() + 1 && (argument[0] == '/' || argument[0] == '-') &&
           sameLetters(std::string_view(argument).substr(1), name);
}

// Splits the key into its root and subkey; false when the root is not HKEY_LOCAL_MACHINE.
bool readKey(const std::string& key, Options& options) {
    size_t slash = key.find('\\');
    std::string root = key.substr(0, slash);
    if (!sameLetters(root, "HKLM") && !sameLetters(root, "HKEY_LOCAL_MACHINE")) return false;
    std::string rest = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    options.keyDisplay = "HKEY_LOCAL_MACHINE" + (rest.empty() ? std::string() : "\\" + rest);
    // A subkey with characters code page 932 lacks fails here, and readArguments gives the same
    // complaint as for a wrong root.
    return standin::utf8ToCp932(rest, options.subKey);
}

// Reads the command line into `options`; an empty string, or the complaint for the user.
std::string readArguments(const std::vector<std::string>& arguments, Options& options) {
    if (arguments.empty()) return "No operation was given.";
    const std::string& operation = arguments[0];
    // The match ignores case but stores the lower-case name, so the later comparisons with "add",
    // "query" and "delete" are exact.
    for (const char* known : {"add", "query", "delete"}) {
        if (sameLetters(operation, known)) options.operation = known;
    }
    if (options.operation.empty()) return "Unknown operation \"" + operation + "\".";
    if (arguments.size() < 2) return "No key was given.";
    if (!readKey(arguments[1], options)) {
        return "The key must be HKLM\\<subkey> or HKEY_LOCAL_MACHINE\\<subkey>, in code page 932.";
    }
    bool adding = options.operation == "add";
    bool deleting = options.operation == "delete";
    // Switches after the key may come in any order, and one that needs an argument takes the next
    // one by advancing i. Which switches count depends on the operation: /t and /d only for add,
    // /va only for delete, /f for add and delete. Anything else ends in "Unexpected".
    for (size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool hasNext = i + 1 < arguments.size();
        if (isSwitch(argument, "v") || isSwitch(argument, "ve") ||
            (deleting && isSwitch(argument, "va"))) {
            // A second /v, /ve or /va, even the same one twice, is refused instead of replacing
            // the first.
            if (options.valueName || options.allValues) return "Give one of /v, /ve and /va.";
            if (isSwitch(argument, "va")) {
                options.allValues = true;
            } else if (isSwitch(argument, "ve")) {
                options.valueName = std::string();
            } else {
                if (!hasNext) return "/v needs a value name.";
                std::string name;
                if (!standin::utf8ToCp932(arguments[++i], name)) {
                    return "The value name cannot be written in code page 932.";
                }
                options.valueName = name;
            }
        } else if (adding && isSwitch(argument, "t")) {
            // A repeated /t, or /t as the last argument, gets this complaint; /d below is checked
            // the same way.
            if (options.type || !hasNext) return "/t needs one type.";
            options.type = arguments[++i];
        } else if (adding && isSwitch(argument, "d")) {
            if (options.data || !hasNext) return "/d needs one data.";
            std::string data;
            if (!standin::utf8ToCp932(arguments[++i], data)) {
                return "The data cannot be written in code page 932.";
            }
            options.data = data;
        } else if ((adding || deleting) && isSwitch(argument, "f")) {
            options.force = true;
        } else {
            return "Unexpected \"" + argument + "\".";
        }
    }
    // Checked after the whole line, so /t and /d may come before /v. Without a named value, add
    // makes only the key and would ignore them.
    if ((options.type || options.data) && !options.valueName) {
        return "/t and /d need /v <name> or /ve.";
    }
    // An empty complaint tells runRegTool the line was read.
    return {};
}

// ---- Value data.

int hexDigit(char c) {
    // -1 marks anything that is no hex digit; readDword also uses this for decimal, where it
    // refuses 10 to 15.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A REG_DWORD's data: decimal or 0x hex; no data at all is 0.
std::optional<DWORD> readDword(const std::string& data) {
    // "0x" alone is not taken as hex, since the size must exceed 2, so its 'x' fails it as a
    // decimal number.
    if (data.empty()) return 0;
    bool isHex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
    std::string digits = isHex ? data.substr(2) : data;
    // At most ten digits keeps number far inside unsigned long long: 16^10 is about 1.1e12.
    // Leading zeros count, so "00000000001" is refused. "4294967296" passes here and is refused
    // below as above 0xFFFFFFFF.
    if (digits.size() > 10) return std::nullopt;
    unsigned long long number = 0;
    for (char c : digits) {
        int digit = hexDigit(c);
        if (digit < 0 || (!isHex && digit >= 10)) return std::nullopt;
        number = number * (isHex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    if (number > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<DWORD>(number);
}

// The bytes reg.exe stores for the data; nullopt (and a message) when the data does not fit the
// type.
std::optional<std::string> encodeData(DWORD type, const std::string& data) {
    // Strings are stored with one terminating NUL: "abc" becomes four bytes.
    if (type == REG_SZ || type == REG_EXPAND_SZ) return data + '\0';
    if (type == REG_DWORD) {
        std::optional<DWORD> number = readDword(data);
        if (!number) {
            failure(
                "ERROR: REG_DWORD data must be a number from 0 to 4294967295, decimal or "
                "0x hex.");
            return std::nullopt;
        }
        // Stored low byte first: 0x01020304 becomes bytes 04 03 02 01, which showData reads back
        // from the last byte down.
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((*number >> (8 * i)) & 0xFF);
        return bytes;
    }
    // Reached only for REG_BINARY, since typeNamed gives no other type. Pairs are read until the
    // first bad digit.
    std::string bytes;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        int high = hexDigit(data[i]);
        int low = hexDigit(data[i + 1]);
        if (high < 0 || low < 0) break;
        bytes += static_cast<char>(high * 16 + low);
    }
    // One size check catches both a bad digit and an odd count. "0a0" yields one byte for three
    // digits, "0g" yields none for two, and empty data gives an empty value.
    if (bytes.size() * 2 != data.size()) {
        failure("ERROR: REG_BINARY data must be hex digits, two a byte.");
        return std::nullopt;
    }
    return bytes;
}

// Only the four types this tool writes; names fold case, so "reg_dword" works.
std::optional<DWORD> typeNamed(const std::string& name) {
    if (sameLetters(name, "REG_SZ")) return REG_SZ;
    if (sameLetters(name, "REG_EXPAND_SZ")) return REG_EXPAND_SZ;
    if (sameLetters(name, "REG_DWORD")) return REG_DWORD;
    if (sameLetters(name, "REG_BINARY")) return REG_BINARY;
    return std::nullopt;
}

std::string typeName(DWORD type) {
    switch (type) {
        case REG_NONE: return "REG_NONE";
        case REG_SZ: return "REG_SZ";
        case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case REG_BINARY: return "REG_BINARY";
        case REG_DWORD: return "REG_DWORD";
        case REG_MULTI_SZ: return "REG_MULTI_SZ";
        default: {
            char number[16];
            // A type without a name shows as hex, so type 11 prints "0xb"; 16 bytes hold any
            // 32-bit value.
            snprintf(number, sizeof number, "0x%x", type);
            return number;
        }
    }
}

// The data as reg.exe shows it: text up to the first NUL, a DWORD as 0x hex, anything else as
// the exact bytes in upper-case hex.
std::string showData(DWORD type, const std::string& bytes) {
    // Anything after the first NUL is not shown. Without a NUL, find gives npos and the whole data
    // is shown.
    if (type == REG_SZ || type == REG_EXPAND_SZ) return toUtf8(bytes.substr(0, bytes.find('\0')));
    char text[16];
    // A REG_DWORD whose size is not four falls through to the hex dump, as REG_MULTI_SZ and
    // REG_NONE do.
    if (type == REG_DWORD && bytes.size() == 4) {
        DWORD number = 0;
        for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(bytes[i]);
        snprintf(text, sizeof text, "0x%x", number);
        return text;
    }
    std::string hex;
    for (char byte : bytes) {
        snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(byte));
        hex += text;
    }
    return hex;
}

void showValue(const std::string& name, DWORD type, const std::string& bytes) {
    std::string shownName = name.empty() ? "(Default)" : toUtf8(name);
    printf("    %s    %s    %s\n", shownName.c_str(), typeName(type).c_str(),
           showData(type, bytes).c_str());
}

// Reads a whole value, growing the buffer if another process grew the value meanwhile.
LONG readValue(HKEY key, const std::string& name, DWORD& type, std::string& bytes) {
    // The first call asks only for the type and size; each later call passes a buffer of the last
    // reported size. ERROR_MORE_DATA goes round again, any other error is returned, and on success
    // bytes is trimmed to the size reported.
    DWORD size = 0;
    LONG code = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    while (code == ERROR_SUCCESS || code == ERROR_MORE_DATA) {
        bytes.assign(size, '\0');
        code = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(bytes.data()), &size);
        if (code == ERROR_SUCCESS) {
            bytes.resize(size);
            return code;
        }
    }
    return code;
}

// The names of a key's values or subkeys, in their order.
LONG valueNames(HKEY key, std::vector<std::string>& names) {
    for (DWORD index = 0;; ++index) {
        // Each index gets a fresh 16384-character buffer. size goes in as its capacity and comes
        // back as the name's length, which substr keeps.
        std::string name(16384, '\0');
        DWORD size = static_cast<DWORD>(name.size());
        LONG code =
            RegEnumValueA(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (code != ERROR_SUCCESS) return code;
        names.push_back(name.substr(0, size));
    }
}

// The same walk as valueNames, over subkeys. An error other than ERROR_NO_MORE_ITEMS stops it,
// leaving the names gathered so far in names.
LONG subkeyNames(HKEY key, std::vector<std::string>& names) {
    for (DWORD index = 0;; ++index) {
        std::string name(16384, '\0');
        DWORD size = static_cast<DWORD>(name.size());
        LONG code =
            RegEnumKeyExA(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (code != ERROR_SUCCESS) return code;
        names.push_back(name.substr(0, size));
    }
}

// ---- The operations.

int add(const Options& options) {
    // The type and data are checked before RegCreateKeyExA, so a bad /t or /d fails without making
    // the key.
    DWORD type = REG_SZ;
    if (options.type) {
        std::optional<DWORD> named = typeNamed(*options.type);
        if (!named) {
            return failure(
                "ERROR: This tool writes REG_SZ, REG_EXPAND_SZ, REG_DWORD and "
                "REG_BINARY, not \"" +
                *options.type + "\".");
        }
        type = *named;
    }
    std::optional<std::string> bytes;
    if (options.valueName) {
        // Without /d the data is empty: one NUL for strings, 0 for REG_DWORD, no bytes for
        // REG_BINARY.
        bytes = encodeData(type, options.data.value_or(std::string()));
        if (!bytes) return kFailure;
    }
    RegistryKey key;
    // Makes the key, or opens it if it exists; without /v or /ve that is the whole operation.
    LONG code =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, options.subKey.c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr);
    if (code != ERROR_SUCCESS) return registryFailure(code);
    if (!options.valueName) return succeeded();
    const char* name = options.valueName->c_str();
    // The query passes null for type, data and size and asks only whether the value exists. Only
    // ERROR_FILE_NOT_FOUND lets the write go on; any other error is reported.
    if (!options.force) {
        code = RegQueryValueExA(key.get(), name, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_SUCCESS) {
            std::string shown =
                options.valueName->empty() ? "(Default)" : toUtf8(*options.valueName);
            return failure("ERROR: The value " + shown +
                           " exists. This tool does not ask; give /f to overwrite it.");
        }
        if (code != ERROR_FILE_NOT_FOUND) return registryFailure(code);
    }
    // bytes is set whenever valueName is, because encodeData ran above under the same condition.
    code = RegSetValueExA(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes->data()),
                          static_cast<DWORD>(bytes->size()));
    if (code != ERROR_SUCCESS) return registryFailure(code);
    return succeeded();
}

// A registry that was never written has HKEY_LOCAL_MACHINE alone, empty; it is answered without
// opening it, which would make its file.
int query(const Options& options, bool registryWritten) {
    RegistryKey key;
    LONG code = ERROR_SUCCESS;
    // In an unwritten registry an empty subkey leaves key null with success, standing for an empty
    // HKEY_LOCAL_MACHINE, and any other subkey cannot exist.
    if (registryWritten) {
        code =
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, options.subKey.c_str(), 0, KEY_READ, key.receive());
    } else if (!options.subKey.empty()) {
        code = ERROR_FILE_NOT_FOUND;
    }
    if (code != ERROR_SUCCESS) return registryFailure(code);
    if (options.valueName) {
        DWORD type = REG_NONE;
        std::string bytes;
        code = key.get() ? readValue(key.get(), *options.valueName, type, bytes)
                         : ERROR_FILE_NOT_FOUND;
        // A missing default value is no error: it prints as not set and exits 0. This holds in an
        // unwritten registry and in a key that never had one; other missing values fail with
        // kNotFound.
        if (code == ERROR_FILE_NOT_FOUND && options.valueName->empty()) {
            printf("\n%s\n    (Default)    REG_SZ    (value not set)\n\n",
                   options.keyDisplay.c_str());
            return kSuccess;
        }
        if (code != ERROR_SUCCESS) return registryFailure(code);
        printf("\n%s\n", options.keyDisplay.c_str());
        showValue(*options.valueName, type, bytes);
        printf("\n");
        return kSuccess;
    }
    std::vector<std::string> values;
    std::vector<std::string> subkeys;
    // With a null key both lists stay empty, so only the key's name is printed.
    if (key.get()) code = valueNames(key.get(), values);
    if (key.get() && code == ERROR_SUCCESS) code = subkeyNames(key.get(), subkeys);
    if (code != ERROR_SUCCESS) return registryFailure(code);
    printf("\n%s\n", options.keyDisplay.c_str());
    // Each value is read again by name. If one read fails, the lines already printed stay and the
    // query exits 1.
    for (const std::string& name : values) {
        DWORD type = REG_NONE;
        std::string bytes;
        code = readValue(key.get(), name, type, bytes);
        if (code != ERROR_SUCCESS) return registryFailure(code);
        showValue(name, type, bytes);
    }
    if (!subkeys.empty()) printf("\n");
    // Subkeys follow the values after a blank line, each printed under the full path of the
    // queried key.
    for (const std::string& name : subkeys) {
        printf("%s\\%s\n", options.keyDisplay.c_str(), toUtf8(name).c_str());
    }
    return kSuccess;
}

// Deletes every key below `key`, deepest first, since RegDeleteKeyA only removes a leaf.
LONG deleteSubkeys(HKEY key) {
    std::vector<std::string> names;
    // A failure to list, open or delete stops the walk at once; keys removed before it stay
    // removed.
    LONG code = subkeyNames(key, names);
    for (const std::string& name : names) {
        if (code != ERROR_SUCCESS) break;
        RegistryKey subkey;
        code = RegOpenKeyExA(key, name.c_str(), 0, KEY_ALL_ACCESS, subkey.receive());
        if (code == ERROR_SUCCESS) code = deleteSubkeys(subkey.get());
        if (code == ERROR_SUCCESS) code = RegDeleteKeyA(key, name.c_str());
    }
    return code;
}

int remove(const Options& options, bool registryWritten) {
    // Neither /v, /ve nor /va: the key itself goes, with everything under it.
    bool wholeKey = !options.valueName && !options.allValues;
    if (wholeKey && options.subKey.empty()) {
        return failure("ERROR: HKEY_LOCAL_MACHINE itself cannot be deleted.");
    }
    // An unwritten registry holds nothing to delete, and opening it would make its file, so this
    // is answered as not found.
    if (!registryWritten) return registryFailure(ERROR_FILE_NOT_FOUND);
    RegistryKey key;
    LONG code =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, options.subKey.c_str(), 0, KEY_ALL_ACCESS, key.receive());
    if (code != ERROR_SUCCESS) return registryFailure(code);
    // The value is looked up before /f is checked, so a missing value reports not found instead of
    // asking for /f. For a whole key or /va, the open above is the check.
    if (options.valueName) {
        code = RegQueryValueExA(key.get(), options.valueName->c_str(), nullptr, nullptr, nullptr,
                                nullptr);
        if (code != ERROR_SUCCESS) return registryFailure(code);
    }
    // Without /f every deletion is refused, naming what would go, but only after the checks above
    // have passed.
    if (!options.force) {
        std::string what = wholeKey                     ? "the key " + options.keyDisplay
                           : options.allValues          ? "all values of " + options.keyDisplay
                           : options.valueName->empty() ? std::string("the value (Default)")
                                                        : "the value " + toUtf8(*options.valueName);
        return failure("ERROR: Deleting " + what + " needs /f: this tool does not ask.");
    }
    if (options.valueName) {
        code = RegDeleteValueA(key.get(), options.valueName->c_str());
    } else if (options.allValues) {
        // Names are collected first and each value is deleted by name, so no enumeration runs
        // while values disappear. The loop stops at the first failure, leaving earlier values
        // deleted.
        std::vector<std::string> names;
        code = valueNames(key.get(), names);
        for (size_t i = 0; code == ERROR_SUCCESS && i < names.size(); ++i) {
            code = RegDeleteValueA(key.get(), names[i].c_str());
        }
    } else {
        code = deleteSubkeys(key.get());
        // The empty subkey name refers to the opened key itself, deleted once deleteSubkeys has
        // emptied it.
        if (code == ERROR_SUCCESS) code = RegDeleteKeyA(key.get(), "");
    }
    if (code != ERROR_SUCCESS) return registryFailure(code);
    return succeeded();
}

}  // namespace

int runRegTool(const std::vector<std::string>& arguments) {
    // /? and -? print help only as the sole argument. After them any further argument makes them
    // an unknown operation.
    if (arguments.size() == 1 && (arguments[0] == "/?" || arguments[0] == "-?")) {
        printf("%s", kUsage);
        return kSuccess;
    }
    Options options;
    std::string complaint = readArguments(arguments, options);
    if (!complaint.empty()) return usageError(complaint);
    // add goes to the registry without the machine check below, because adding may make the
    // machine.
    if (options.operation == "add") return add(options);
    // A query or a deletion changes nothing where there is nothing: a folder that is no machine
    // stays as it is, so that a mistyped WINDOWS_ROOT is told and does not become an empty
    // machine, and a machine whose registry was never written gets no registry file.
    std::string root = standin::machineRootPath();
    if (!standin::machineExists(root)) {
        return failure("ERROR: There is no machine at " + root + " (no drives file there); a " +
                       options.operation + " makes none.");
    }
    // Whether the registry was ever written is judged by registry.db existing, which query and
    // remove use to answer without making the file.
    bool registryWritten = access((root + "/registry.db").c_str(), F_OK) == 0;
    if (options.operation == "query") return query(options, registryWritten);
    // Only delete reaches here, since readArguments accepts no other operation.
    return remove(options, registryWritten);
}
