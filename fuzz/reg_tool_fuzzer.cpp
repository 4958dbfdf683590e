// Fuzz target: the reg tool's command line, on a machine of the target's own.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/standin/reg_tool.h"
#include "platform/standin/test_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzMachineRoot();
    return 0;
}

// The input is the arguments, each ended by a NUL byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    if (arguments.back().empty()) arguments.pop_back();
    int code = runRegTool(arguments);
    if ((code != 0 && code != 1) || standin::openRegistryKeys() != 0) abort();
    return 0;
}
