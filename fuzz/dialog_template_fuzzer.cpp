// Fuzz target: a dialog template (DLGTEMPLATE or DLGTEMPLATEEX) with its controls.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/standin/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that the sanitizer sees any read past its end.
    std::vector<uint8_t> bytes(data, data + size);
    standin::DialogTemplate dialog;
    standin::parseDialogTemplate(bytes.data(), bytes.size(), dialog);
    return 0;
}
