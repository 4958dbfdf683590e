// Fuzz target: the machine's settings file.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/standin/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    standin::Settings settings = standin::parseSettings(file, "settings");
    // Every drive that the parsed settings give free megabytes for must be a lowercase letter from
    // a to z; the amounts themselves are not checked.
    for (const auto& [letter, megabytes] : settings.freeMegabytes) {
        (void)megabytes;
        if (letter < 'a' || letter > 'z') abort();
    }
    return 0;
}
