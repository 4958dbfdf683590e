// Fuzz target: compiled resources (.res data), each record read as its type says.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/standin/resources.h"

namespace {

// Every record's data lies inside the bytes it was read from.
void checkInside(const standin::ResourceEntry& entry, const uint8_t* data, size_t size) {
    // A record of size zero names no bytes, so its pointer goes unchecked; any other record must
    // begin at or after data and end no later than data + size.
    if (entry.size > 0 && (entry.data < data || entry.data + entry.size > data + size)) abort();
}

// Only records whose type is a number are parsed. A named type, or a number other than the four
// below, is skipped. Each parser is given just the record's own bytes and size, and what it builds
// is thrown away: this step only checks that parsing ends.
void readRecord(const standin::ResourceEntry& entry) {
    if (!entry.type.isOrdinal) return;
    switch (entry.type.ordinal) {
        case standin::kResourceDialog: {
            standin::DialogTemplate dialog;
            standin::parseDialogTemplate(entry.data, entry.size, dialog);
            break;
        }
        case standin::kResourceGroupIcon: {
            standin::IconGroup group;
            standin::parseIconGroup(entry.data, entry.size, group);
            break;
        }
        case standin::kResourceIcon: {
            standin::IconImage image;
            standin::parseIconImage(entry.data, entry.size, image);
            break;
        }
        case standin::kResourceVersion: {
            standin::VersionInfo version;
            standin::parseVersionInfo(entry.data, entry.size, version);
            break;
        }
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<standin::ResourceEntry> entries;
    // Whatever the outcome, the entries collected so far are checked and parsed.
    standin::readResourceFile(data, size, entries);
    for (const standin::ResourceEntry& entry : entries) {
        checkInside(entry, data, size);
        readRecord(entry);
    }
    standin::Resource found;
    // The lookup of dialog 105 is made on the raw bytes, apart from the list above, and what it
    // finds must also end within the input.
    if (standin::findResource(data, size, standin::kResourceDialog, 105, found) &&
        (found.data < data || found.data + found.size > data + size)) {
        abort();
    }
    return 0;
}
