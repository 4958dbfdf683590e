// Fuzz target: the install record as the engine reads it back from the registry, whatever type
// and bytes its values hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/setup_engine.h"
#include "fuzz/fuzz_machine.h"
#include "platform/standin/test_machine.h"

// The engine's record under a key of the target's own; the product's tables are not built here.
const char kRecordKey[] = "SOFTWARE\\FuzzVendor\\FuzzProduct";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzMachineRoot();
    return 0;
}

// The input is values one after another: <name> <type> <length, 2 bytes little-endian> <data>;
// the name byte picks Dir, CD, InstType or "dir" (the same value as Dir: names ignore case).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"Dir", "CD", "InstType", "dir"};
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRecordKey);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS) {
        abort();
    }
    for (size_t at = 0; at + 4 <= size;) {
        const char* name = kNames[data[at] % 4];
        DWORD type = data[at + 1];
        size_t length = std::min<size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
        RegSetValueExA(key, name, 0, type, data + at + 4, static_cast<DWORD>(length));
        at += 4 + length;
    }
    RegCloseKey(key);

    SetupEngine engine;
    strcpy(engine.recordKey, kRecordKey);
    engine.readInstallRecord();
    // Whatever was stored, the texts end inside their fields and no key stays open.
    if (strnlen(engine.installDir, MAX_PATH) == MAX_PATH ||
        strnlen(engine.sourceDir, MAX_PATH) == MAX_PATH || engine.installKey ||
        standin::openRegistryKeys() != 0) {
        abort();
    }
    return 0;
}
