// The product's compiled-in tables: its names, its file lists and its install sizes.
#pragma once

#include <cstddef>
#include <cstdint>

extern const char windowClassName[];
extern const char productTitle[];
extern const char makerName[];
extern const char productFolder[];
extern const char productExe[];
// The install record's key under HKEY_LOCAL_MACHINE, which start-up hands to the engine.
extern const char registryKey[];

// The install list's 18 names and the null pointer after them.
constexpr size_t kInstallListSize = 19;

// File lists end with a null pointer. Slot 0 of installFiles is a placeholder that never reaches
// the engine: installList() gives the list with productExe there.
extern const char* updateFiles[11];
extern const char* installFiles[kInstallListSize];
extern const char* volumeLabels[2];

// An archive that the component dialog offers on its own: its entry of the install list and the
// megabytes it adds to the base files' kBaseMegabytes.
struct Archive {
    size_t slot;
    uint32_t megabytes;
};
constexpr uint32_t kBaseMegabytes = 140;
constexpr Archive kZomArchive{1, 1200};
constexpr Archive kHepArchive{5, 220};
constexpr Archive kTuvArchive{2, 740};
constexpr Archive kArchives[] = {kZomArchive, kHepArchive, kTuvArchive};

// The install list as start-up hands it to the engine: installFiles with the program's own name
// in slot 0, made once and kept apart, so that the table itself never changes.
const char* const* installList();

extern uint32_t requiredMegabytesSetting;
// Required megabytes of install type 2 (first) and install type 1 (second).
extern const uint32_t typeMegabytes[2];

// The product's facts as the scripts, the demos and the sweep take them, one row each:
// X(name, kind, value), kind Text (one text), List (a null-ended file list, an entry a line) or
// Megabytes (a count; `megabytes` is the size that the component dialog shows for an install of
// every file). product_names prints them all, a line for each text, entry and count: the row's
// name, a space, the text (code page 932) or the number.
#define PRODUCT_FACTS(X)                   \
    X(title, Text, productTitle)           \
    X(window_class, Text, windowClassName) \
    X(maker, Text, makerName)              \
    X(folder, Text, productFolder)         \
    X(program, Text, productExe)           \
    X(key, Text, registryKey)              \
    X(label, List, volumeLabels)           \
    X(install, List, installList())        \
    X(update, List, updateFiles)           \
    X(megabytes, Megabytes, typeMegabytes[0])
