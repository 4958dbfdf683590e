// Fuzz target: the machine's drives file.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/standin/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<standin::Drive> drives;
    standin::parseDrives(file, "/machine", "drives", drives);
    // What the rest of the stand-in counts on for every drive it was given.
    for (size_t i = 0; i < drives.size(); ++i) {
        const standin::Drive& drive = drives[i];
        if (drive.letter < 'a' || drive.letter > 'z' || drive.hostFolder.empty() ||
            drive.hostFolder[0] != '/' ||
            (drive.hostFolder.size() > 1 && drive.hostFolder.back() == '/')) {
            abort();
        }
        for (size_t j = 0; j < i; ++j) {
            if (drives[j].letter == drive.letter) abort();
        }
    }
    return 0;
}
