// Fuzz target: code page 932 paths converted, resolved, mapped to the host and split.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/text.h"
#include "fuzz/fuzz_machine.h"
#include "platform/kernel.h"
#include "platform/standin/machine.h"
#include "platform/standin/paths.h"

namespace {

// The engine's separator tests against iconv's reading of the same bytes: in UTF-8 every 0x5C
// is a backslash, so the two must find the same separators.
void checkSeparators(const std::string& path) {
    std::string utf8;
    if (!standin::cp932ToUtf8(path, utf8)) return;
    std::vector<char> bytes(path.begin(), path.end());
    bytes.push_back('\0');
    const char* last = lastSeparator(bytes.data());
    bool hasSeparator = utf8.find('\\') != std::string::npos;
    if ((last != nullptr) != hasSeparator || (last && *last != '\\')) abort();
    std::string tailUtf8;
    if (last && (!standin::cp932ToUtf8(last + 1, tailUtf8) ||
                 tailUtf8 != utf8.substr(utf8.rfind('\\') + 1))) {
        abort();
    }
    if (endsWithSeparator(bytes.data()) != (!utf8.empty() && utf8.back() == '\\')) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string root = fuzzMachineRoot();
    mkdir((root + "/drive_c").c_str(), 0755);
    mkdir((root + "/drive_c/Program Files").c_str(), 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A Windows path is a C string.
    std::string path(reinterpret_cast<const char*>(data), size);
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));

    std::string utf8, back;
    if (standin::cp932ToUtf8(path, utf8) && !standin::utf8ToCp932(utf8, back)) abort();
    if (standin::foldName932(path).size() != path.size()) abort();
    checkSeparators(path);

    std::string full;
    DWORD error = 0;
    if (standin::fullWindowsPath(path.c_str(), full, &error)) {
        if (full.size() < 3 || full[1] != ':' || full[2] != '\\' ||
            !standin::cp932ToUtf8(full, utf8)) {
            abort();
        }
    }
    std::string host, windows;
    if (standin::hostPathOf(path.c_str(), host, &error)) {
        if (host.empty() || host[0] != '/') abort();
        standin::windowsPathOf(host, windows);
    }
    char longPath[MAX_PATH];
    GetLongPathNameA(path.c_str(), longPath, sizeof longPath);
    return 0;
}
