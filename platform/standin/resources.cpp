/*
 * Reads compiled .res data and decodes the dialog, icon group, icon image and version resources
 * found in it. A Cursor makes bounded little-endian reads; once a read falls short it stays failed
 * and gives zeros, so callers can read several fields and then check ok just once. resourceRecord
 * walks the RESOURCEHEADER records for readResourceFile and findResource, and findProgramResource
 * runs that search over the weakly linked embedded bytes. Version resources are nested blocks that
 * versionBlock measures and versionChildren visits through lambdas. Texts arrive as UTF-16 and are
 * converted to code page 932 through utf16ToCp932.
 */
#include "platform/standin/resources.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/standin/machine.h"

// Weak, so that a program that embeds no resources still links and finds none.
extern "C" __attribute__((weak)) const unsigned char standinResources[];
extern "C" __attribute__((weak)) const size_t standinResourcesSize;

namespace standin {
namespace {

constexpr uint32_t kSetFontStyle = 0x40;  // DS_SETFONT, also part of DS_SHELLFONT
constexpr uint16_t kOrdinalMark = 0xFFFF;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// Thirteen DWORD fields, which is exactly the number the loop in parseVersionInfo reads.
constexpr size_t kFixedFileInfoSize = 13 * 4;
// versionChildren treats fewer remaining bytes than this as trailing padding, not as a block.
constexpr size_t kVersionBlockHeaderSize = 6;  // wLength, wValueLength, wType
// Limits a bitmap's width and its real height; the stored height may be up to twice this.
constexpr int32_t kLargestIconSide = 0x10000;

// A bounded read position: every read checks the bytes it needs and, once one falls short, the
// cursor stays failed and gives zeros.
struct Cursor {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool ok = true;
};

// The test is written as a subtraction so that pos + count cannot overflow; it relies on pos never
// passing size. For example, with size 5, pos 4 and count 2, 2 <= 1 fails, and from then on every
// read returns zero.
bool has(Cursor& c, size_t count) {
    if (c.ok && count <= c.size - c.pos) return true;
    c.ok = false;
    return false;
}

void skip(Cursor& c, size_t count) {
    if (has(c, count)) c.pos += count;
}

uint8_t u8(Cursor& c) { return has(c, 1) ? c.data[c.pos++] : 0; }

uint16_t u16(Cursor& c) {
    if (!has(c, 2)) return 0;
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    uint16_t value = static_cast<uint16_t>(c.data[c.pos] | c.data[c.pos + 1] << 8);
    c.pos += 2;
    return value;
}

uint32_t u32(Cursor& c) {
    // If the second half falls short, high is 0 and the cursor is failed, so callers must still
    // check ok.
    uint32_t low = u16(c);
    uint32_t high = u16(c);
    return low | high << 16;
}

int16_t s16(Cursor& c) { return static_cast<int16_t>(u16(c)); }

int32_t s32(Cursor& c) { return static_cast<int32_t>(u32(c)); }

// PNG header fields are big-endian, unlike every other format read here.
uint32_t u32BigEndian(Cursor& c) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | u8(c);
    return value;
}

// For example, pos 6 with boundary 4 gives (6 + 3) / 4 * 4 = 8, while pos 8 stays 8.
size_t alignedUp(size_t pos, size_t boundary) { return (pos + boundary - 1) / boundary * boundary; }

// Positions are relative to the start of the structure, which the formats keep DWORD aligned.
void align(Cursor& c, size_t boundary) { skip(c, alignedUp(c.pos, boundary) - c.pos); }

// A NUL-terminated UTF-16 string, the terminator consumed.
std::u16string utf16String(Cursor& c) {
    std::u16string text;
    // Stops at the terminator or at the first failed read; on a failure the partial text is
    // returned but c.ok is false.
    for (char16_t unit = static_cast<char16_t>(u16(c)); c.ok && unit != 0;
         unit = static_cast<char16_t>(u16(c)))
        text.push_back(unit);
    return text;
}

bool cp932String(Cursor& c, std::string& out) {
    std::u16string text = utf16String(c);
    // A conversion failure also gives false, even when the cursor is still fine.
    return c.ok && utf16ToCp932(text, out);
}

const char* predefinedClassName(uint16_t atom) {
    switch (atom) {
        case 0x0080: return "Button";
        case 0x0081: return "Edit";
        case 0x0082: return "Static";
        case 0x0083: return "ListBox";
        case 0x0084: return "ScrollBar";
        case 0x0085: return "ComboBox";
        default: return nullptr;
    }
}

// A name-or-ordinal field: 0xFFFF then the ordinal, 0x0000 for none, else a string.
bool nameOrOrdinal(Cursor& c, ResourceName& out, bool controlClass) {
    out = {};
    if (!has(c, 2)) return false;
    // The raw bytes are peeked before reading. A 0x0000 word takes the string path and gives empty
    // text with isOrdinal false and ordinal 0.
    if (c.data[c.pos] == 0xFF && c.data[c.pos + 1] == 0xFF) {
        skip(c, 2);
        out.isOrdinal = true;
        out.ordinal = u16(c);
        // Only control classes get names, for the atoms listed in predefinedClassName; any other
        // ordinal keeps empty text.
        const char* name = controlClass ? predefinedClassName(out.ordinal) : nullptr;
        if (name) out.text = name;
        return c.ok;
    }
    return cp932String(c, out.text);
}

// One RESOURCEHEADER and its data; the cursor moves to the next DWORD-aligned record.
bool resourceRecord(Cursor& c, ResourceEntry& out) {
    // Sizes are checked against the bytes after start using subtractions. For example, with size
    // 100, start 32, headerSize 32 and dataSize 40, 40 > 36 rejects the record.
    size_t start = c.pos;
    uint32_t dataSize = u32(c);
    uint32_t headerSize = u32(c);
    if (!c.ok || headerSize < 8 || headerSize > c.size - start ||
        dataSize > c.size - start - headerSize)
        return false;
    // The header cursor covers only headerSize bytes and starts after the two size DWORDs, so the
    // names cannot run into the data.
    Cursor header{c.data + start, headerSize, 8};
    if (!nameOrOrdinal(header, out.type, false) || !nameOrOrdinal(header, out.name, false))
        return false;
    // Alignment is relative to the record start, because the header cursor's data begins there.
    align(header, 4);
    u32(header);  // DataVersion
    out.memoryFlags = u16(header);
    out.language = u16(header);
    skip(header, 8);  // Version, Characteristics
    if (!header.ok) return false;
    out.data = c.data + start + headerSize;
    out.size = dataSize;
    // The padding after the last record may be cut off with nothing lost.
    c.pos = std::min(alignedUp(start + headerSize + dataSize, 4), c.size);
    return true;
}

bool dialogItem(Cursor& c, bool extended, DialogItem& item) {
    // Each item starts DWORD aligned, measured from the template's start.
    align(c, 4);
    if (extended) {
        item.helpId = u32(c);
        item.exStyle = u32(c);
        item.style = u32(c);
    } else {
        item.style = u32(c);
        item.exStyle = u32(c);
    }
    item.x = s16(c);
    item.y = s16(c);
    item.cx = s16(c);
    item.cy = s16(c);
    // The control id is a DWORD in extended templates and a WORD in standard ones.
    item.id = extended ? u32(c) : u16(c);
    if (!nameOrOrdinal(c, item.windowClass, true) || !nameOrOrdinal(c, item.title, false))
        return false;
    // In the standard form, an extra of 6 skips 4 bytes and an extra of 1 is rejected; 0 means no
    // creation data.
    uint16_t extra = u16(c);
    if (!c.ok) return false;
    if (extended) {
        item.creationDataSize = extra;
    } else if (extra != 0) {
        // In the standard form the count includes its own word.
        if (extra < 2) return false;
        item.creationDataSize = extra - 2u;
    }
    skip(c, item.creationDataSize);
    return c.ok;
}

// Offsets are absolute within the data; end bounds the key, the value and the children.
struct VersionBlock {
    size_t end = 0;  // start + wLength
    uint16_t type = 0;
    std::u16string key;
    size_t valueStart = 0;
    size_t valueSize = 0;  // in bytes, within the block
    size_t childrenStart = 0;
};

// The block at `start`, which must end by `limit`. Text values are measured in characters by some
// writers and in bytes by others: a text value is taken up to the end of its block at most.
bool versionBlock(const unsigned char* data, size_t limit, size_t start, VersionBlock& block) {
    Cursor c{data, limit, start};
    uint16_t length = u16(c);
    uint16_t valueLength = u16(c);
    block.type = u16(c);
    // The length must cover at least the 6-byte header and fit before limit.
    if (!c.ok || length < kVersionBlockHeaderSize || length > limit - start) return false;
    block.end = start + length;
    // Narrowing the cursor to the block stops an unterminated key from reading into the next
    // block.
    c.size = block.end;
    block.key = utf16String(c);
    if (!c.ok) return false;
    block.valueStart = std::min(alignedUp(c.pos, 4), block.end);
    size_t room = block.end - block.valueStart;
    // Type 1 is text: valueLength is read as UTF-16 units and doubled into bytes, then clamped to
    // the room left. For example, 10 units with 16 bytes of room give 16. A binary value must fit,
    // or the block is rejected.
    if (block.type == 1) {
        block.valueSize = std::min<size_t>(valueLength * 2u, room);
    } else {
        if (valueLength > room) return false;
        block.valueSize = valueLength;
    }
    block.childrenStart = std::min(alignedUp(block.valueStart + block.valueSize, 4), block.end);
    return true;
}

// Calls `visit` for each child block of `parent`; false when one is malformed or `visit` fails.
template <typename Visit>
bool versionChildren(const unsigned char* data, const VersionBlock& parent, Visit visit) {
    size_t pos = parent.childrenStart;
    // Fewer bytes than a block header at the end are padding.
    while (parent.end - pos >= kVersionBlockHeaderSize) {
        VersionBlock child;
        if (!versionBlock(data, parent.end, pos, child) || !visit(child)) return false;
        pos = std::min(alignedUp(child.end, 4), parent.end);
    }
    return true;
}

bool versionText(const unsigned char* data, const VersionBlock& block, std::string& out) {
    // The cursor spans only the value's bytes. Reading stops at the first NUL or at the end, so a
    // count in characters or in bytes yields the same text. An odd trailing byte ends the loop and
    // keeps what was read.
    Cursor c{data, block.valueStart + block.valueSize, block.valueStart};
    std::u16string text;
    while (c.pos < c.size) {
        char16_t unit = static_cast<char16_t>(u16(c));
        if (!c.ok || unit == 0) break;
        text.push_back(unit);
    }
    return utf16ToCp932(text, out);
}

bool stringFileInfo(const unsigned char* data, const VersionBlock& block, VersionInfo& out) {
    return versionChildren(data, block, [&](const VersionBlock& table) {
        std::string tableKey;
        if (!utf16ToCp932(table.key, tableKey)) return false;
        // operator[] creates the table even when it has no entries; a repeated name overwrites the
        // earlier value.
        auto& strings = out.stringTables[tableKey];
        return versionChildren(data, table, [&](const VersionBlock& entry) {
            std::string name, value;
            if (!utf16ToCp932(entry.key, name) || !versionText(data, entry, value)) return false;
            strings[name] = value;
            return true;
        });
    });
}

bool varFileInfo(const unsigned char* data, const VersionBlock& block, VersionInfo& out) {
    return versionChildren(data, block, [&](const VersionBlock& var) {
        // Var blocks with any other key are passed over without being read.
        if (var.key != u"Translation") return true;
        Cursor c{data, var.valueStart + var.valueSize, var.valueStart};
        // A value cut inside a pair is malformed: the cursor stops there, and the loop with it.
        while (c.pos < c.size) {
            VersionTranslation translation;
            translation.language = u16(c);
            translation.codePage = u16(c);
            if (!c.ok) return false;
            // Pairs are appended, so several Translation blocks add to one list.
            out.translations.push_back(translation);
        }
        return true;
    });
}

bool pngImage(Cursor& c, IconImage& out) {
    // parseIconImage has already compared the signature. IHDR must be the first chunk, with a
    // length of 13.
    skip(c, 8);  // signature
    uint32_t headerLength = u32BigEndian(c);
    uint32_t chunkType = u32BigEndian(c);
    uint32_t width = u32BigEndian(c);
    uint32_t height = u32BigEndian(c);
    uint8_t bitDepth = u8(c);
    uint8_t colourType = u8(c);
    if (!c.ok || headerLength != 13 || chunkType != 0x49484452 /* IHDR */ || width == 0 ||
        height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    int channels = 0;
    switch (colourType) {
        case 0: channels = 1; break;  // grey
        case 2: channels = 3; break;  // RGB
        case 3: channels = 1; break;  // palette index
        case 4: channels = 2; break;  // grey and alpha
        case 6: channels = 4; break;  // RGB and alpha
        default: return false;
    }
    out.png = true;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    // Bits per pixel are depth times channels: 8-bit RGBA gives 32, an 8-bit palette gives 8.
    out.bitCount = static_cast<uint16_t>(bitDepth * channels);
    return true;
}

bool bitmapImage(Cursor& c, IconImage& out) {
    uint32_t headerSize = u32(c);
    int32_t width = s32(c);
    int32_t storedHeight = s32(c);
    u16(c);  // planes
    uint16_t bitCount = u16(c);
    uint32_t compression = u32(c);
    skip(c, 12);  // image size and resolution
    uint32_t coloursUsed = u32(c);
    // Only uncompressed bitmaps with a header of at least 40 bytes are accepted.
    if (!c.ok || headerSize < 40 || headerSize > c.size || compression != 0 /* BI_RGB */)
        return false;
    // The stored height covers the colour bitmap and the mask below it.
    if (width <= 0 || width > kLargestIconSide || storedHeight <= 0 ||
        storedHeight > 2 * kLargestIconSide || storedHeight % 2 != 0)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return false;
    // Palette entries are coloursUsed when non-zero, else 2^bitCount up to 8 bits, else none.
    uint64_t colours = coloursUsed != 0 ? coloursUsed : (bitCount <= 8 ? 1u << bitCount : 0u);
    uint64_t height = static_cast<uint64_t>(storedHeight) / 2;
    uint64_t colourRow = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    uint64_t maskRow = (static_cast<uint64_t>(width) + 31) / 32 * 4;
    // Rows are padded to DWORDs. For width 32, stored height 64, 4 bits and no coloursUsed: 16
    // colours, height 32, colourRow 16, maskRow 4, so needed is 40 + 64 + 20 * 32 = 744. The
    // bounds above keep this within 64 bits.
    uint64_t needed = headerSize + colours * 4 + (colourRow + maskRow) * height;
    if (needed > c.size) return false;
    out.png = false;
    out.width = width;
    out.height = static_cast<int32_t>(height);
    out.bitCount = bitCount;
    return true;
}

}  // namespace

// On a failure, out keeps the records read before the malformed one.
bool readResourceFile(const unsigned char* data, size_t size, std::vector<ResourceEntry>& out) {
    out.clear();
    Cursor c{data, size};
    // The loop ends exactly at size, because resourceRecord clamps its step to c.size.
    while (c.pos < c.size) {
        ResourceEntry entry;
        if (!resourceRecord(c, entry)) return false;
        out.push_back(entry);
    }
    return true;
}

bool findResource(const unsigned char* data, size_t size, uint16_t type, uint16_t id,
                  Resource& out) {
    Cursor c{data, size};
    while (c.pos < c.size) {
        ResourceEntry entry;
        if (!resourceRecord(c, entry)) return false;
        // Only a numeric type with a numeric id can match; records with a text type or name are
        // passed over.
        if (entry.type.isOrdinal && entry.type.ordinal == type && entry.name.isOrdinal &&
            entry.name.ordinal == id) {
            out = {entry.data, entry.size, entry.language};
            return true;
        }
    }
    return false;
}

bool findProgramResource(uint16_t type, uint16_t id, Resource& out) {
    // An undefined weak symbol has a null address, so both symbols are checked before use.
    if (standinResources == nullptr || &standinResourcesSize == nullptr) return false;
    return findResource(standinResources, standinResourcesSize, type, id, out);
}

bool parseDialogTemplate(const unsigned char* data, size_t size, DialogTemplate& out) {
    out = {};
    Cursor c{data, size};
    uint16_t version = u16(c);
    uint16_t signature = u16(c);
    if (!c.ok) return false;
    // A second word of 0xFFFF marks DLGTEMPLATEEX, whose first word must then be 1.
    out.extended = signature == kOrdinalMark;
    if (out.extended && version != 1) return false;
    if (out.extended) {
        out.helpId = u32(c);
        out.exStyle = u32(c);
        out.style = u32(c);
    } else {
        // Those two words were the style's.
        out.style = version | static_cast<uint32_t>(signature) << 16;
        out.exStyle = u32(c);
    }
    // The item count comes before the coordinates; exactly that many items are read, and any bytes
    // after them are ignored.
    uint16_t count = u16(c);
    out.x = s16(c);
    out.y = s16(c);
    out.cx = s16(c);
    out.cy = s16(c);
    if (!c.ok || !nameOrOrdinal(c, out.menu, false) || !nameOrOrdinal(c, out.windowClass, false) ||
        !cp932String(c, out.caption))
        return false;
    // The font block exists only when the style has this bit.
    if (out.style & kSetFontStyle) {
        out.hasFont = true;
        out.pointSize = u16(c);
        if (out.extended) {
            out.weight = u16(c);
            out.italic = u8(c);
            out.charset = u8(c);
        }
        if (!c.ok || !cp932String(c, out.fontName)) return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        DialogItem item;
        if (!dialogItem(c, out.extended, item)) return false;
        out.items.push_back(std::move(item));
    }
    return true;
}

bool parseIconGroup(const unsigned char* data, size_t size, IconGroup& out) {
    out = {};
    Cursor c{data, size};
    uint16_t reserved = u16(c);
    uint16_t type = u16(c);
    uint16_t count = u16(c);
    // The header must have reserved 0 and type 1; each entry that follows is 14 bytes.
    if (!c.ok || reserved != 0 || type != 1 /* icons */) return false;
    for (uint16_t i = 0; i < count; ++i) {
        IconGroupEntry entry;
        entry.width = u8(c);
        entry.height = u8(c);
        entry.colorCount = u8(c);
        u8(c);  // reserved
        entry.planes = u16(c);
        entry.bitCount = u16(c);
        entry.bytes = u32(c);
        entry.id = u16(c);
        if (!c.ok) return false;
        out.entries.push_back(entry);
    }
    return true;
}

bool parseIconImage(const unsigned char* data, size_t size, IconImage& out) {
    out = {};
    static constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Cursor c{data, size};
    // A leading PNG signature chooses the PNG path; anything else is read as a BITMAPINFOHEADER.
    if (size >= sizeof kPngSignature &&
        std::string_view(reinterpret_cast<const char*>(data), sizeof kPngSignature) ==
            std::string_view(reinterpret_cast<const char*>(kPngSignature), sizeof kPngSignature))
        return pngImage(c, out);
    return bitmapImage(c, out);
}

bool parseVersionInfo(const unsigned char* data, size_t size, VersionInfo& out) {
    out = {};
    VersionBlock root;
    // The root block starts at offset 0, is bounded by size and must have the key VS_VERSION_INFO.
    if (!versionBlock(data, size, 0, root) || root.key != u"VS_VERSION_INFO") return false;
    // The fixed part is optional; when present it must be binary and at least 52 bytes.
    if (root.valueSize != 0) {
        if (root.type != 0 || root.valueSize < kFixedFileInfoSize) return false;
        Cursor c{data, root.valueStart + root.valueSize, root.valueStart};
        FixedFileInfo& f = out.fixed;
        // Fields are read in declaration order; bytes past the 52 are ignored.
        for (uint32_t* field :
             {&f.signature, &f.structVersion, &f.fileVersionMS, &f.fileVersionLS,
              &f.productVersionMS, &f.productVersionLS, &f.fileFlagsMask, &f.fileFlags, &f.fileOS,
              &f.fileType, &f.fileSubtype, &f.fileDateMS, &f.fileDateLS})
            *field = u32(c);
        if (!c.ok || f.signature != kFixedFileInfoSignature) return false;
        out.hasFixedInfo = true;
    }
    // Children with other keys are skipped, but a malformed StringFileInfo or VarFileInfo fails
    // the whole parse.
    return versionChildren(data, root, [&](const VersionBlock& child) {
        if (child.key == u"StringFileInfo") return stringFileInfo(data, child, out);
        if (child.key == u"VarFileInfo") return varFileInfo(data, child, out);
        return true;
    });
}

}  // namespace standin
