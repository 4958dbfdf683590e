// Opening on the host what the program asked the shell to open: the machine's `opener` setting,
// else xdg-open where it is installed. Front ends use it for the shell's open requests.
#pragma once

#include <string>

namespace standin::shell {

enum class HostOpen {
    Opened,
    WindowsProgram,  // a program of the Windows machine, which the host does not run
    NoOpener,        // the machine names no opener and the host has none
    OpenerFailed,    // the opener could not be started
};

// Opens `target` (a host path or an address, UTF-8) for the file the program gave as `given`
// (code page 932) without waiting for the opener.
HostOpen openOnHost(const std::string& given, const std::string& target, bool address);

// A text file's bytes, for a front end that shows it itself; false when it cannot be read or
// is longer than `limit`.
bool readShownFile(const std::string& target, size_t limit, std::string& bytes);

}  // namespace standin::shell
