// The machine root, its settings file and the code page conversions of the stand-in.
#include "platform/standin/machine.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cctype>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/standin/power_cut.h"
#include "platform/standin/test_machine.h"

namespace standin {
namespace {

const char kDefaultDrives[] =
    "# <letter>: <type> <label> <folder>\n"
    "#   type: fixed cdrom removable ramdisk remote\n"
    "#   label: a word, \"\" for an empty label, - for a volume that cannot be read\n"
    "#   folder: the rest of the line, relative to the machine root or absolute\n"
    "c: fixed \"\" drive_c\n"
    "z: fixed \"\" /\n";

bool makeFolders(const std::string& path) {
    for (size_t slash = 1; slash <= path.size(); ++slash) {
        if (slash != path.size() && path[slash] != '/') continue;
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes the file through a temporary name so that a second process never sees half of it.
bool writeFileOnce(const std::string& path, const char* content) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::string temporary = path + ".new." + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t length = strlen(content);
    bool written = write(fd, content, length) == static_cast<ssize_t>(length);
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string defaultRoot() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && *data) return std::string(data) + "/windows-machine";
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/windows-machine";
}

// The converters, one for each pair of code pages, opened once and kept for the process: opening
// one loads its module and closing the last unloads it, which is slow, and which the thread
// sanitizer cannot see to be ordered between threads. A converter keeps state between calls, so
// one conversion runs at a time. Never destroyed: threads may convert until the process ends.
struct Converters {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, iconv_t> open;
};

Converters& converters() {
    static auto* all = new Converters;
    return *all;
}

bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    Converters& all = converters();
    std::lock_guard<std::mutex> hold(all.lock);
    auto found = all.open.find({to, from});
    if (found == all.open.end()) {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) return false;
        found = all.open.emplace(std::make_pair(std::string(to), std::string(from)), cd).first;
    }
    iconv_t cd = found->second;
    // Back to the initial state, whatever a failed conversion before left.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.assign(in.size() * 3 + 4, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<size_t>(-1)) return false;
    out.resize(out.size() - outLeft);
    return true;
}

// `fail <operation> [<result>] [call <n>]`.
bool readFailure(std::istringstream& words, Settings& settings) {
    std::string operation, word;
    if (!(words >> operation)) return false;
    Failure failure;
    while (words >> word) {
        if (word == "call") {
            if (!(words >> failure.call) || failure.call == 0) return false;
            continue;
        }
        if (failure.result || failure.call != 0) return false;
        char* end = nullptr;
        unsigned long value = strtoul(word.c_str(), &end, 0);
        if (*end != '\0') return false;
        failure.result = static_cast<uint32_t>(value);
    }
    settings.failures[operation] = failure;
    return true;
}

// `powercut <operation> <n> [seed <s>]` or `powercut exit [seed <s>]`.
bool readPowerCut(std::istringstream& words, Settings& settings) {
    Settings::PowerCut cut;
    if (!(words >> cut.operation)) return false;
    if (cut.operation != "exit" && (!(words >> cut.call) || cut.call == 0)) return false;
    std::string word;
    if (words >> word && (word != "seed" || !(words >> cut.seed))) return false;
    settings.powerCut = cut;
    return true;
}

// The settings as the fault plan last read them, read again only when the file changes, and
// the calls counted since the process started (or the counts were reset). Never destroyed:
// threads that outlive main may still make calls.
struct CallPlan {
    std::mutex lock;
    std::string path;
    std::string callsPath;
    struct stat seen = {};
    bool read = false;
    Settings settings;
    std::map<std::string, uint64_t> counts;
};

CallPlan& callPlan() {
    static CallPlan* plan = new CallPlan;
    return *plan;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

const Settings& currentSettings(CallPlan& plan) {
    std::string path = machinePath("settings");
    struct stat now = {};
    if (stat(path.c_str(), &now) != 0) now = {};
    if (!plan.read || path != plan.path || !sameFile(now, plan.seen)) {
        plan.settings = readSettings();
        plan.path = path;
        plan.callsPath = machinePath("calls");
        plan.seen = now;
        plan.read = true;
        const auto& cut = plan.settings.powerCut;
        if (cut) startJournaling(cut->operation == "exit", cut->seed);
    }
    return plan.settings;
}

// One line a call, written whole, so that a killed process leaves every call before it listed.
void appendCall(const std::string& path, std::string_view operation) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string line = std::string(operation) + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        reportProblem("cannot log a call in " + path);
    }
    close(fd);
}

}  // namespace

void reportProblem(const std::string& message) {
    fprintf(stderr, "windows machine: %s\n", message.c_str());
}

std::string machineRootPath() {
    const char* configured = getenv("WINDOWS_ROOT");
    std::string root = configured && *configured ? configured : defaultRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool machineExists(const std::string& root) {
    return access((root + "/drives").c_str(), F_OK) == 0;
}

std::string machineRoot() {
    std::string root = machineRootPath();
    if (machineExists(root)) return root;
    std::string drives = root + "/drives";
    // Drive c: holds the folders that every Windows installation has and the shell names.
    if (!makeFolders(root) || !makeFolders(root + "/drive_c/Program Files") ||
        !makeFolders(root + "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs") ||
        !writeFileOnce(drives, kDefaultDrives)) {
        reportProblem("cannot create the machine root " + root + ": " + strerror(errno));
        return {};
    }
    return root;
}

std::string machinePath(std::string_view name) {
    std::string root = machineRoot();
    if (root.empty()) return {};
    return root + "/" + std::string(name);
}

Settings readSettings() {
    std::string path = machinePath("settings");
    std::ifstream file(path);
    return parseSettings(file, path);
}

Settings parseSettings(std::istream& file, const std::string& path) {
    Settings settings;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#') continue;
        bool understood = false;
        if (keyword == "workarea") {
            understood = static_cast<bool>(words >> settings.workArea[0] >> settings.workArea[1] >>
                                           settings.workArea[2] >> settings.workArea[3]);
        } else if (keyword == "freespace") {
            std::string drive;
            uint64_t megabytes = 0;
            understood = (words >> drive >> megabytes) && drive.size() == 2 && drive[1] == ':' &&
                         isalpha(static_cast<unsigned char>(drive[0]));
            if (understood) settings.freeMegabytes[tolower(drive[0])] = megabytes;
        } else if (keyword == "opener") {
            std::getline(words >> std::ws, settings.opener);
            understood = !settings.opener.empty();
        } else if (keyword == "fail") {
            understood = readFailure(words, settings);
        } else if (keyword == "kill") {
            std::string operation;
            uint64_t call = 0;
            understood = (words >> operation >> call) && call > 0;
            if (understood) settings.kills[operation] = call;
        } else if (keyword == "delay") {
            std::string operation;
            unsigned milliseconds = 0;
            understood = (words >> operation >> milliseconds) && milliseconds > 0;
            if (understood) settings.delays[operation] = milliseconds;
        } else if (keyword == "powercut") {
            understood = readPowerCut(words, settings);
        } else if (keyword == "trace") {
            settings.trace = understood = true;
        }
        std::string rest;
        if (!understood || (keyword != "opener" && words >> rest)) {
            reportProblem(path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"");
            settings.valid = false;
        }
    }
    return settings;
}

bool injectedFailure(std::string_view operation, uint32_t fallback, uint32_t* result) {
    CallPlan& plan = callPlan();
    uint64_t call = 0;
    std::optional<Failure> failure;
    bool killNow = false;
    std::optional<uint64_t> powerCutSeed;
    unsigned delay = 0;
    std::string callsPath;
    {
        std::lock_guard<std::mutex> hold(plan.lock);
        const Settings& settings = currentSettings(plan);
        call = ++plan.counts[std::string(operation)];
        auto found = settings.failures.find(std::string(operation));
        if (found != settings.failures.end()) failure = found->second;
        auto killAt = settings.kills.find(std::string(operation));
        killNow = killAt != settings.kills.end() && killAt->second == call;
        const auto& cut = settings.powerCut;
        if (cut && cut->operation == operation && cut->call == call) powerCutSeed = cut->seed;
        auto delayed = settings.delays.find(std::string(operation));
        if (delayed != settings.delays.end()) delay = delayed->second;
        if (settings.trace) callsPath = plan.callsPath;
    }
    if (!callsPath.empty()) appendCall(callsPath, operation);
    // Before the operation acts, as a power cut or a kill from outside would find it.
    if (powerCutSeed) {
        // No other thread changes the disk between the cut and the end.
        cutPower(holdJournal(), *powerCutSeed);
    }
    if (killNow) kill(getpid(), SIGKILL);
    if (delay) {
        timespec wait{static_cast<time_t>(delay / 1000),
                      static_cast<long>(delay % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
    if (!failure || (failure->call != 0 && failure->call != call)) return false;
    *result = failure->result.value_or(fallback);
    return true;
}

void resetCallCounts() {
    CallPlan& plan = callPlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.counts.clear();
}

std::string foldName932(std::string_view name) {
    std::string folded(name);
    for (size_t i = 0; i < folded.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(folded[i]);
        if (isLeadByte932(byte)) {
            ++i;
        } else if (byte >= 'a' && byte <= 'z') {
            folded[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return folded;
}

bool cp932ToUtf8(std::string_view cp932, std::string& utf8) {
    return convert("UTF-8", "CP932", cp932, utf8);
}

bool utf8ToCp932(std::string_view utf8, std::string& cp932) {
    return convert("CP932", "UTF-8", utf8, cp932);
}

bool utf16ToCp932(std::u16string_view utf16, std::string& cp932) {
    // Spelled out as little-endian bytes so that the host's byte order does not matter.
    std::string bytes;
    bytes.reserve(utf16.size() * 2);
    for (char16_t unit : utf16) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return convert("CP932", "UTF-16LE", bytes, cp932);
}

}  // namespace standin
