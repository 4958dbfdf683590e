// The host's opener, started through /bin/sh so that the machine's `opener` line may be any
// command.
#include "platform/standin/shell/host_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/standin/machine.h"

extern char** environ;

namespace standin::shell {
namespace {

bool isProgram(const std::string& path) {
    static const char* const kProgramExtensions[] = {".exe", ".com", ".bat", ".cmd",
                                                     ".pif", ".scr", ".msi"};
    for (const char* extension : kProgramExtensions) {
        size_t length = strlen(extension);
        if (path.size() >= length &&
            strcasecmp(path.c_str() + path.size() - length, extension) == 0) {
            return true;
        }
    }
    return false;
}

bool onPath(const std::string& program) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string openerCommand() {
    Settings settings = readSettings();
    if (!settings.opener.empty()) return settings.opener;
    return onPath("xdg-open") ? "xdg-open" : "";
}

// A shell starts the opener in the background, its output kept off the screen, and ends at
// once.
bool startOpener(const std::string& opener, const std::string& target) {
    std::string script = opener + " \"$1\" </dev/null >/dev/null 2>&1 &";
    const char* arguments[] = {"sh", "-c", script.c_str(), "sh", target.c_str(), nullptr};
    // The opener gets the signals as a program started from the shell has them, not as this
    // program keeps them (blocked, and a closed output ignored).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int spawned = posix_spawn(&child, "/bin/sh", nullptr, &attributes,
                              const_cast<char* const*>(arguments), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

HostOpen openOnHost(const std::string& given, const std::string& target, bool address) {
    if (!address && isProgram(given)) return HostOpen::WindowsProgram;
    std::string opener = openerCommand();
    if (opener.empty()) return HostOpen::NoOpener;
    return startOpener(opener, target) ? HostOpen::Opened : HostOpen::OpenerFailed;
}

// Read with the host's own calls: the program's fopen takes Windows paths.
bool readShownFile(const std::string& target, size_t limit, std::string& bytes) {
    int file = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    bytes.clear();
    char buffer[4096];
    ssize_t got = 0;
    while (bytes.size() <= limit && (got = read(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(got));
    bool whole = got >= 0 && bytes.size() <= limit;
    close(file);
    return whole;
}

}  // namespace standin::shell
