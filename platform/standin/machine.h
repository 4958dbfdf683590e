// The stand-in machine: its root folder, its settings and the services its parts share.
// Only the stand-in includes this header.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The machine root as a host path without a trailing slash: $WINDOWS_ROOT, else a default under
// the user's data folder. Created on first use with the default drives file and drive c:'s
// folder, which holds Program Files and the common start menu's Programs folder. Empty when it
// cannot be made (the reason is on standard error).
std::string machineRoot();

// Where the machine root is ($WINDOWS_ROOT, else the default), without making anything there.
std::string machineRootPath();

// Whether a machine is at that root: its drives file is there.
bool machineExists(const std::string& root);

// A host path inside the machine root.
std::string machinePath(std::string_view name);

// A `fail <operation> [<result>] [call <n>]` line: the operation fails with that result, on
// every call or only on its nth call in this process.
struct Failure {
    std::optional<uint32_t> result;
    uint64_t call = 0;  // 0: every call
};

// The machine's `settings` file: what a scenario gives the machine beyond its drives.
struct Settings {
    bool valid = true;  // false when a line could not be read (each one is reported)
    int workArea[4] = {0, 0, 1024, 768};
    std::map<char, uint64_t> freeMegabytes;  // by lowercase drive letter
    std::string opener;
    std::map<std::string, Failure> failures;  // by operation
    std::map<std::string, uint64_t> kills;  // `kill <operation> <n>`: the process dies at that call
    // `delay <operation> <milliseconds>`: every call waits so long before it acts, as on a slow
    // disc or disk
    std::map<std::string, unsigned> delays;
    bool trace = false;  // `trace`: every counted call is logged in `calls`
    // `powercut <operation> <n> [seed <s>]`: the power fails just before that call;
    // `powercut exit [seed <s>]`: just after the program ended. The seed picks what the disk
    // shows (power_cut.h).
    struct PowerCut {
        std::string operation;  // "exit" for the end of the program
        uint64_t call = 0;
        uint64_t seed = 0;
    };
    std::optional<PowerCut> powerCut;
};
Settings readSettings();
// Reads the lines of a settings file; `path` is the name that problems are reported under.
Settings parseSettings(std::istream& file, const std::string& path);

// Every Windows operation that can fail on a real machine passes here before it acts: the call
// is counted (and logged in the machine root's `calls` when the settings say `trace`), the
// process is killed when a `kill` line names this call (or the power fails when a `powercut`
// line does), a `delay` line holds it up, and the
// result is true when a `fail` line names it; *result then receives the result given there, or
// `fallback`.
bool injectedFailure(std::string_view operation, uint32_t fallback, uint32_t* result);

// Threads that CreateThread started and that have not ended.
int threadsRunning();

// Every complaint about the machine's own files goes to standard error through here, so that a
// bad line or a damaged file is never passed over in silence.
void reportProblem(const std::string& message);

// The first byte of a code page 932 double-byte character, whose second byte may look like a
// letter or a backslash (ア is 83 41, ソ is 83 5C).
inline bool isLeadByte932(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The form in which Windows' names (registry keys and values, window classes) are compared:
// single-byte letters upper-cased, double-byte characters untouched.
std::string foldName932(std::string_view name);

// Text conversions through iconv. False when the input is not valid in its code page.
bool cp932ToUtf8(std::string_view cp932, std::string& utf8);
bool utf8ToCp932(std::string_view utf8, std::string& cp932);
bool utf16ToCp932(std::u16string_view utf16, std::string& cp932);

}  // namespace standin
