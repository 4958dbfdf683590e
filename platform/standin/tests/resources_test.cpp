// The reader of compiled resources on small hand-made .res data, dialog templates, icon groups,
// icon images and version blocks, whole and damaged.
//
// Narrow literals are code page 932 at run time; u"" literals give the UTF-16 that resources hold.
#include "platform/standin/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using standin::DialogTemplate;
using standin::IconGroup;
using standin::IconImage;
using standin::Resource;
using standin::ResourceEntry;
using standin::VersionInfo;

// ---- Byte builders, little-endian as the formats are.

using Bytes = std::vector<unsigned char>;

// Writes the low byte first, so 0x1030 becomes the bytes 30 10; every builder below depends on
// this order.
void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// Writes the low half and then the high half, giving the four bytes of a little-endian DWORD.
void put32(Bytes& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}

// Writes each UTF-16 unit and then a zero unit, so "AB" takes six bytes; a caller that wants a
// name without its terminator cuts the last two.
void putText(Bytes& out, std::u16string_view text) {
    for (char16_t unit : text) put16(out, unit);
    put16(out, 0);
}

// The 0xFFFF word marks the field as a number rather than text; the readers are expected to report
// isOrdinal with the id taken from the second word.
void putOrdinal(Bytes& out, uint16_t ordinal) {
    put16(out, 0xFFFF);
    put16(out, ordinal);
}

// Appends at most three zero bytes; a size already divisible by four is left unchanged.
void pad4(Bytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A type or name field of a record header, already encoded.
Bytes ordinal(uint16_t id) {
    Bytes field;
    putOrdinal(field, id);
    return field;
}

Bytes named(std::u16string_view name) {
    Bytes field;
    putText(field, name);
    return field;
}

// One RESOURCEHEADER with its data, padded to the next DWORD.
Bytes record(const Bytes& type, const Bytes& name, uint16_t language, const Bytes& data) {
    // Holds the part from the type field to Characteristics; type and name vary in length, so the
    // padding after them puts the fixed fields on a DWORD boundary.
    Bytes header;
    append(header, type);
    append(header, name);
    pad4(header);
    put32(header, 0);       // DataVersion
    put16(header, 0x1030);  // MemoryFlags
    put16(header, language);
    put32(header, 0);  // Version
    put32(header, 0);  // Characteristics
    Bytes out;
    put32(out, static_cast<uint32_t>(data.size()));
    // HeaderSize also counts the DataSize and HeaderSize dwords. With two ordinals the header is 8
    // + 16 = 24 bytes, so this writes 32 and the data starts 32 bytes into the record.
    put32(out, static_cast<uint32_t>(header.size() + 8));
    append(out, header);
    append(out, data);
    // Pads the whole record so the next record's DataSize starts on a DWORD;
    // LastRecordMayLackItsPadding removes exactly these bytes.
    pad4(out);
    return out;
}

// The empty record that opens a 32-bit .res file.
Bytes marker() { return record(ordinal(0), ordinal(0), 0, {}); }

// Copies the resource's bytes into a narrow string for comparison; the length comes from
// resource.size, not from a terminator, and no conversion is done.
std::string text(const Resource& resource) {
    return std::string(reinterpret_cast<const char*>(resource.data), resource.size);
}

// Runs a parser on an exact-size copy, so that the sanitizers see any read past its end.
template <typename Result>
bool parseCopy(const Bytes& bytes, size_t size,
               bool (*parse)(const unsigned char*, size_t, Result&)) {
    // Takes only the first size bytes, so size may be anything up to bytes.size(); the copy's
    // buffer ends exactly where the parser is told the data ends.
    Bytes copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    // Each call gets a fresh, default-built result, so no field is left over from an earlier,
    // longer input.
    Result result;
    return parse(copy.data(), copy.size(), result);
}

// ---- .res files.

Bytes sampleFile() {
    // Builds four records: the empty marker, a numbered type 5 / id 105 in language 0x0411, one
    // whose type and name are both text, and the type 24 / id 1 record that the find tests look
    // up.
    Bytes file = marker();
    append(file, record(ordinal(5), ordinal(105), 0x0411, {1, 2, 3}));
    append(file, record(named(u"DATA"), named(u"README"), 0x0409, {'h', 'i'}));
    append(file, record(ordinal(24), ordinal(1), 0x0409, {'<', 'x', '/', '>'}));
    return file;
}

TEST(ResourceFile, ReadsEveryRecordInOrder) {
    Bytes file = sampleFile();
    std::vector<ResourceEntry> entries;
    ASSERT_TRUE(standin::readResourceFile(file.data(), file.size(), entries));
    // The marker is returned as an entry too, so three data records give four entries.
    ASSERT_EQ(entries.size(), 4u);

    EXPECT_TRUE(entries[0].type.isOrdinal);
    EXPECT_EQ(entries[0].type.ordinal, 0);
    EXPECT_EQ(entries[0].size, 0u);

    EXPECT_TRUE(entries[1].type.isOrdinal);
    EXPECT_EQ(entries[1].type.ordinal, 5);
    EXPECT_EQ(entries[1].name.ordinal, 105);
    EXPECT_EQ(entries[1].language, 0x0411);
    EXPECT_EQ(entries[1].memoryFlags, 0x1030);
    EXPECT_EQ(Bytes(entries[1].data, entries[1].data + entries[1].size), (Bytes{1, 2, 3}));

    // A text type and name come back as narrow strings converted from the UTF-16 in the file.
    EXPECT_FALSE(entries[2].type.isOrdinal);
    EXPECT_EQ(entries[2].type.text, "DATA");
    EXPECT_FALSE(entries[2].name.isOrdinal);
    EXPECT_EQ(entries[2].name.text, "README");
    EXPECT_EQ(std::string(entries[2].data, entries[2].data + entries[2].size), "hi");

    EXPECT_EQ(entries[3].type.ordinal, 24);
    EXPECT_EQ(entries[3].language, 0x0409);
}

TEST(ResourceFile, FindsByTypeAndId) {
    Bytes file = sampleFile();
    Resource found;
    ASSERT_TRUE(standin::findResource(file.data(), file.size(), 24, 1, found));
    EXPECT_EQ(text(found), "<x/>");
    EXPECT_EQ(found.language, 0x0409);

    // Type 24 exists but only with id 1, and id 105 exists but only under type 5, so a match needs
    // both the type and the id.
    EXPECT_FALSE(standin::findResource(file.data(), file.size(), 24, 2, found));
    EXPECT_FALSE(standin::findResource(file.data(), file.size(), 16, 105, found));
}

TEST(ResourceFile, LastRecordMayLackItsPadding) {
    Bytes file = marker();
    append(file, record(ordinal(24), ordinal(1), 0x0409, {'a'}));
    // Before padding, the record built above is 33 bytes, padded to 36; dropping three bytes ends
    // the file right after the single data byte, and that must still be accepted.
    file.resize(file.size() - 3);
    Resource found;
    ASSERT_TRUE(standin::findResource(file.data(), file.size(), 24, 1, found));
    EXPECT_EQ(text(found), "a");
}

TEST(ResourceFile, ProgramWithoutResourcesFindsNothing) {
    Resource found;
    // Searches the running program's own resources; this test binary is expected to hold no dialog
    // 105.
    EXPECT_FALSE(standin::findProgramResource(standin::kResourceDialog, 105, found));
}

// The second record's DataSize is bytes 32 to 35 and its HeaderSize, 32, is bytes 36 to 39.
// Writing 4 or 20 into byte 36 makes the header smaller than its 8 size bytes or than the 32 bytes
// its fields need. Writing 0x10 into byte 37 gives a header of 4128 bytes, and into byte 33 gives
// data of 4099 bytes, both past the end. A file cut to 40 bytes keeps only that record's two size
// fields.
TEST(ResourceFile, RejectsMalformedRecords) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Offsets are those of the second record, which starts after the 32-byte marker.
    const Case cases[] = {
        {"header size below its own fields", [](Bytes& f) { f[36] = 4; }},
        {"header size past the end", [](Bytes& f) { f[37] = 0x10; }},
        {"data size past the end", [](Bytes& f) { f[33] = 0x10; }},
        {"header too short for its fixed fields", [](Bytes& f) { f[36] = 20; }},
        {"name without its terminator",
         [](Bytes& f) {
             // Replaces the whole sample with a marker and one record whose header is a type
             // ordinal followed by the four bytes of "AB" without their zero unit, so the name
             // runs to the end of the header. HeaderSize is 8 + 8 = 16 and DataSize is 0.
             Bytes file = marker();
             Bytes name = named(u"AB");
             name.resize(name.size() - 2);
             Bytes header;
             putOrdinal(header, 10);
             append(header, name);
             put32(file, 0);
             put32(file, static_cast<uint32_t>(header.size() + 8));
             append(file, header);
             f = file;
         }},
        {"record cut short", [](Bytes& f) { f.resize(40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = sampleFile();
        c.damage(file);
        std::vector<ResourceEntry> entries;
        EXPECT_FALSE(standin::readResourceFile(file.data(), file.size(), entries));
        Resource found;
        // findResource must fail as well, so in the four cases where the type 24 record still
        // comes after the damage, a search does not step past the broken record to reach it.
        EXPECT_FALSE(standin::findResource(file.data(), file.size(), 24, 1, found));
    }
}

// ---- Dialog templates.

constexpr uint32_t kDialogStyle = 0x80C000C0;  // WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT

// A standard template: a default push button, a progress bar by class name with creation data,
// and a static icon whose title is an ordinal.
Bytes standardTemplate() {
    // The standard header: style, extended style, a control count word, then x, y, cx and cy, one
    // word each.
    Bytes t;
    put32(t, kDialogStyle);
    put32(t, 0x00000008);  // WS_EX_TOPMOST
    // The control count. RejectsMalformedFields raises this byte, at offset 8, to 4 while only
    // three controls follow.
    put16(t, 3);
    put16(t, 10);
    put16(t, 20);
    put16(t, 187);
    put16(t, 51);
    put16(t, 0);  // no menu
    put16(t, 0);  // standard dialog class
    putText(t, u"ﾀﾞｲｱﾛｸﾞ");
    // The point size and face name are present only because kDialogStyle includes DS_SETFONT.
    put16(t, 9);
    putText(t, u"ＭＳ Ｐゴシック");

    // Each control starts on a DWORD boundary, measured from the start of the template.
    pad4(t);
    // WS_CHILD, WS_VISIBLE, WS_TABSTOP and BS_DEFPUSHBUTTON. In the standard form the id after the
    // rectangle is a single word.
    put32(t, 0x50010001);
    put32(t, 0);
    put16(t, 7);
    put16(t, 30);
    put16(t, 78);
    put16(t, 14);
    put16(t, 1008);
    // Class ordinal 0x0080, which the parser is expected to report both as the atom and as the
    // text "Button".
    putOrdinal(t, 0x0080);
    putText(t, u"アップデート");
    // A creation data count of zero, so no bytes follow.
    put16(t, 0);

    pad4(t);
    put32(t, 0x50800000);
    put32(t, 0x00020000);
    put16(t, 7);
    put16(t, 50);
    put16(t, 173);
    put16(t, 8);
    put16(t, 1005);
    // The class is given by name, so it stays text and the atom reads as zero.
    putText(t, u"msctls_progress32");
    // An empty title; the count word comes straight after its terminator, with no padding.
    putText(t, u"");
    put16(t, 6);  // the count word and four bytes
    // Four bytes of creation data, so the parsed creationDataSize is 4, two less than the count
    // word.
    put32(t, 0xDDCCBBAA);

    pad4(t);
    // WS_CHILD, WS_VISIBLE and SS_ICON, with the id 0xFFFF.
    put32(t, 0x50000003);
    put32(t, 0);
    put16(t, 1);
    put16(t, 1);
    put16(t, 32);
    put16(t, 32);
    put16(t, 0xFFFF);  // IDC_STATIC
    putOrdinal(t, 0x0082);
    // The title is an ordinal, so the parser must give isOrdinal with 104 and empty text.
    putOrdinal(t, 104);
    // This is the template's last word. RejectsEveryTruncation and the case where the count is
    // below its own word both depend on it being at the very end.
    put16(t, 0);
    return t;
}

// An extended template with a menu and class by name, a bold italic font and one edit control
// carrying creation data.
Bytes extendedTemplate() {
    Bytes t;
    // dlgVer 1 followed by the 0xFFFF signature marks the extended form; version 2 with the same
    // signature must be rejected.
    put16(t, 1);
    put16(t, 0xFFFF);
    put32(t, 77);  // helpID
    put32(t, 0x00000100);
    put32(t, 0x80C80048);  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT
    // The control count of 1, then x 1, y 2, cx 300 and cy 200.
    put16(t, 1);
    put16(t, 1);
    put16(t, 2);
    put16(t, 300);
    put16(t, 200);
    // The menu and class are text rather than ordinals, so each is a terminated UTF-16 string.
    putText(t, u"MAINMENU");
    putText(t, u"UpdaterDialog");
    putText(t, u"Setup");
    // The extended font fields are point size, weight, an italic byte, a charset byte and the face
    // name; they are present because DS_SHELLFONT contains DS_SETFONT.
    put16(t, 8);
    put16(t, 700);
    t.push_back(1);
    t.push_back(0x80);  // SHIFTJIS_CHARSET
    putText(t, u"MS Shell Dlg");

    // An extended control: help id, extended style, style, the rectangle, then an id that takes a
    // full DWORD.
    pad4(t);
    put32(t, 5);  // helpID
    put32(t, 0x00000200);
    put32(t, 0x50810080);
    put16(t, 4);
    put16(t, 5);
    put16(t, 100);
    put16(t, 12);
    // 70000 does not fit in a word, so the test shows that the extended id is read as 32 bits.
    put32(t, 70000);
    putOrdinal(t, 0x0081);
    putText(t, u"C:\\ヴェルモラント");
    // In the extended form the count leaves out its own word: three bytes follow and
    // creationDataSize is 3. The template ends on them without padding.
    put16(t, 3);
    t.insert(t.end(), {9, 9, 9});
    return t;
}

// For each control's class and title the test checks the ordinal and the text together, so an atom
// must give both its number and its class name.
TEST(DialogTemplate, ReadsTheStandardForm) {
    Bytes t = standardTemplate();
    DialogTemplate d;
    ASSERT_TRUE(standin::parseDialogTemplate(t.data(), t.size(), d));
    EXPECT_FALSE(d.extended);
    EXPECT_EQ(d.style, kDialogStyle);
    EXPECT_EQ(d.exStyle, 0x00000008u);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.cx, 187);
    EXPECT_EQ(d.cy, 51);
    EXPECT_FALSE(d.menu.isOrdinal);
    EXPECT_EQ(d.menu.text, "");
    EXPECT_FALSE(d.windowClass.isOrdinal);
    EXPECT_EQ(d.windowClass.text, "");
    EXPECT_EQ(d.caption, "ﾀﾞｲｱﾛｸﾞ");
    EXPECT_TRUE(d.hasFont);
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.fontName, "ＭＳ Ｐゴシック");
    ASSERT_EQ(d.items.size(), 3u);

    struct Expected {
        uint32_t id, style, exStyle;
        int16_t x, y, cx, cy;
        bool classIsAtom;
        uint16_t atom;
        const char* className;
        bool titleIsOrdinal;
        uint16_t titleOrdinal;
        const char* title;
        size_t creationDataSize;
    };
    const Expected expected[] = {
        {1008, 0x50010001, 0, 7, 30, 78, 14, true, 0x80, "Button", false, 0, "アップデート", 0},
        {1005, 0x50800000, 0x00020000, 7, 50, 173, 8, false, 0, "msctls_progress32", false, 0, "",
         4},
        {0xFFFF, 0x50000003, 0, 1, 1, 32, 32, true, 0x82, "Static", true, 104, "", 0},
    };
    for (size_t i = 0; i < d.items.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i));
        const standin::DialogItem& item = d.items[i];
        const Expected& e = expected[i];
        EXPECT_EQ(item.id, e.id);
        EXPECT_EQ(item.style, e.style);
        EXPECT_EQ(item.exStyle, e.exStyle);
        EXPECT_EQ(item.x, e.x);
        EXPECT_EQ(item.y, e.y);
        EXPECT_EQ(item.cx, e.cx);
        EXPECT_EQ(item.cy, e.cy);
        EXPECT_EQ(item.windowClass.isOrdinal, e.classIsAtom);
        EXPECT_EQ(item.windowClass.ordinal, e.atom);
        EXPECT_EQ(item.windowClass.text, e.className);
        EXPECT_EQ(item.title.isOrdinal, e.titleIsOrdinal);
        EXPECT_EQ(item.title.ordinal, e.titleOrdinal);
        EXPECT_EQ(item.title.text, e.title);
        EXPECT_EQ(item.creationDataSize, e.creationDataSize);
    }
}

TEST(DialogTemplate, ReadsTheExtendedForm) {
    Bytes t = extendedTemplate();
    DialogTemplate d;
    ASSERT_TRUE(standin::parseDialogTemplate(t.data(), t.size(), d));
    EXPECT_TRUE(d.extended);
    EXPECT_EQ(d.helpId, 77u);
    EXPECT_EQ(d.exStyle, 0x00000100u);
    EXPECT_EQ(d.style, 0x80C80048u);
    EXPECT_EQ(d.cx, 300);
    EXPECT_EQ(d.cy, 200);
    EXPECT_EQ(d.menu.text, "MAINMENU");
    EXPECT_EQ(d.windowClass.text, "UpdaterDialog");
    EXPECT_EQ(d.caption, "Setup");
    EXPECT_TRUE(d.hasFont);
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.italic, 1);
    EXPECT_EQ(d.charset, 0x80);
    EXPECT_EQ(d.fontName, "MS Shell Dlg");
    ASSERT_EQ(d.items.size(), 1u);
    const standin::DialogItem& edit = d.items[0];
    EXPECT_EQ(edit.helpId, 5u);
    EXPECT_EQ(edit.exStyle, 0x00000200u);
    EXPECT_EQ(edit.style, 0x50810080u);
    EXPECT_EQ(edit.x, 4);
    EXPECT_EQ(edit.y, 5);
    EXPECT_EQ(edit.cx, 100);
    EXPECT_EQ(edit.cy, 12);
    EXPECT_EQ(edit.id, 70000u);
    EXPECT_EQ(edit.windowClass.text, "Edit");
    EXPECT_EQ(edit.title.text, "C:\\ヴェルモラント");
    EXPECT_EQ(edit.creationDataSize, 3u);
}

// Style 0x80C00080 lacks DS_SETFONT (0x40), so the template ends at the caption and hasFont stays
// false.
TEST(DialogTemplate, ReadsNoFontWithoutSetFont) {
    Bytes t;
    put32(t, 0x80C00080);
    put32(t, 0);
    // No controls, then x, y, cx and cy, all set to 5.
    put16(t, 0);
    for (int i = 0; i < 4; ++i) put16(t, 5);
    putOrdinal(t, 200);  // menu
    // Unlike the control atoms 0x0080 to 0x0082 above, this class ordinal is expected to come back
    // with empty text.
    putOrdinal(t, 0x8002);
    putText(t, u"");
    DialogTemplate d;
    ASSERT_TRUE(standin::parseDialogTemplate(t.data(), t.size(), d));
    EXPECT_FALSE(d.hasFont);
    EXPECT_EQ(d.fontName, "");
    EXPECT_TRUE(d.menu.isOrdinal);
    EXPECT_EQ(d.menu.ordinal, 200);
    EXPECT_TRUE(d.windowClass.isOrdinal);
    EXPECT_EQ(d.windowClass.ordinal, 0x8002);
    EXPECT_EQ(d.windowClass.text, "");
    EXPECT_TRUE(d.items.empty());
}

// Every prefix, from zero bytes up to one byte short, must fail, because both templates end on a
// field the parser needs.
TEST(DialogTemplate, RejectsEveryTruncation) {
    const std::pair<const char*, Bytes> templates[] = {
        {"standard", standardTemplate()},
        {"extended", extendedTemplate()},
    };
    for (const auto& [name, t] : templates) {
        for (size_t size = 0; size < t.size(); ++size) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(size));
            EXPECT_FALSE(parseCopy(t, size, standin::parseDialogTemplate));
        }
    }
}

TEST(DialogTemplate, RejectsMalformedFields) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    // A standard count of 1 is smaller than the two bytes of its own word. The caption case uses a
    // fontless header with zero fields and a lone surrogate that cannot be converted to code page
    // 932, which must fail the whole parse.
    const Case cases[] = {
        {"extended signature with another version",
         [] {
             Bytes t = extendedTemplate();
             t[0] = 2;
             return t;
         }},
        {"standard creation data count below its own word",
         [] {
             Bytes t = standardTemplate();
             // The last control's count word is the template's last word.
             t[t.size() - 2] = 1;
             return t;
         }},
        {"creation data past the end",
         [] {
             Bytes t = extendedTemplate();
             // Size minus 5 is the low byte of the last control's creation data count, just before
             // the three data bytes; 4 asks for one byte more than remains.
             t[t.size() - 5] = 4;
             return t;
         }},
        {"caption that code page 932 cannot hold",
         [] {
             Bytes t;
             put32(t, 0x80C00080);
             put32(t, 0);
             put16(t, 0);
             for (int i = 0; i < 4; ++i) put16(t, 0);
             put16(t, 0);
             put16(t, 0);
             putText(t, u"\xD800");  // a lone surrogate
             return t;
         }},
        {"more controls than the template holds",
         [] {
             Bytes t = standardTemplate();
             t[8] = 4;
             return t;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes t = c.make();
        DialogTemplate d;
        EXPECT_FALSE(standin::parseDialogTemplate(t.data(), t.size(), d));
    }
}

// ---- Icon groups and images.

Bytes iconGroup(uint16_t type, std::initializer_list<uint16_t> ids) {
    // The group header is a reserved word, the type and an entry count. Each id then gets a
    // 14-byte entry: width and height 48, colour count 0, a reserved byte, 1 plane, 32 bits, 9640
    // bytes, and the id.
    Bytes g;
    put16(g, 0);
    put16(g, type);
    put16(g, static_cast<uint16_t>(ids.size()));
    for (uint16_t id : ids) {
        g.insert(g.end(), {48, 48, 0, 0});
        put16(g, 1);
        put16(g, 32);
        put32(g, 9640);
        put16(g, id);
    }
    return g;
}

TEST(IconGroup, ReadsEachEntry) {
    Bytes g = iconGroup(1, {1, 7});
    // The second entry starts at 6 + 14. Its first byte is the width, and byte 6 of the entry is
    // the low byte of the bit count.
    g[6 + 14] = 16;  // the second image is 16 wide and 4 bits
    g[6 + 14 + 6] = 4;
    IconGroup group;
    ASSERT_TRUE(standin::parseIconGroup(g.data(), g.size(), group));
    ASSERT_EQ(group.entries.size(), 2u);
    EXPECT_EQ(group.entries[0].width, 48);
    EXPECT_EQ(group.entries[0].height, 48);
    EXPECT_EQ(group.entries[0].colorCount, 0);
    EXPECT_EQ(group.entries[0].planes, 1);
    EXPECT_EQ(group.entries[0].bitCount, 32);
    EXPECT_EQ(group.entries[0].bytes, 9640u);
    EXPECT_EQ(group.entries[0].id, 1);
    EXPECT_EQ(group.entries[1].width, 16);
    EXPECT_EQ(group.entries[1].bitCount, 4);
    EXPECT_EQ(group.entries[1].id, 7);
}

TEST(IconGroup, RejectsMalformedGroups) {
    struct Case {
        const char* name;
        Bytes group;
    };
    Bytes reserved = iconGroup(1, {1});
    reserved[0] = 1;
    Bytes cut = iconGroup(1, {1, 2});
    cut.pop_back();
    // The cut group loses the last byte of its second entry's id. The headerless case has three
    // bytes, fewer than the six the header needs.
    const Case cases[] = {
        {"a cursor group", iconGroup(2, {1})},
        {"reserved word set", reserved},
        {"fewer entries than counted", cut},
        {"no header", {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconGroup group;
        EXPECT_FALSE(standin::parseIconGroup(c.group.data(), c.group.size(), group));
    }
}

// A bottom-up bitmap with its mask: BITMAPINFOHEADER, colours (for 8 bits and fewer), pixels.
Bytes bitmap(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0) {
    // The 40-byte header: size, width, doubled height, planes, bit count and compression, then
    // five zero dwords for image size, the two resolutions and the two colour counts.
    Bytes b;
    put32(b, 40);
    put32(b, static_cast<uint32_t>(width));
    // The stored height covers both the colour image and the mask, so it is twice the icon's
    // height; the parser is expected to report half of it.
    put32(b, static_cast<uint32_t>(height * 2));
    put16(b, 1);
    put16(b, bitCount);
    put32(b, compression);
    for (int i = 0; i < 5; ++i) put32(b, 0);
    // For 8 bits and fewer there are 2^bitCount four-byte entries, 16 for 4 bits; 24- and 32-bit
    // images have none.
    size_t colours = bitCount <= 8 ? size_t{1} << bitCount : 0;
    // Rows round up to whole DWORDs. At width 5 and 24 bits, (120 + 31) / 32 * 4 = 16 bytes, and
    // the 1-bit mask row is (5 + 31) / 32 * 4 = 4.
    size_t colourRow = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    size_t maskRow = (static_cast<size_t>(width) + 31) / 32 * 4;
    // Appends zeroed colours and pixels; for bitmap(5, 3, 24) that is (16 + 4) * 3 = 60 bytes, 100
    // bytes in all.
    b.resize(b.size() + colours * 4 + (colourRow + maskRow) * static_cast<size_t>(height));
    return b;
}

// Writes the PNG signature, the IHDR length 13 and chunk type, the big-endian width and height,
// the bit depth, the colour type and three zero method bytes; no CRC follows, so the result is 29
// bytes.
Bytes png(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
    Bytes p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) p.push_back((value >> shift) & 0xFF);
    p.insert(p.end(), {bitDepth, colourType, 0, 0, 0});
    return p;
}

TEST(IconImage, ReadsBitmapAndPngHeaders) {
    struct Case {
        const char* name;
        Bytes image;
        bool png;
        int32_t width, height;
        uint16_t bitCount;
    };
    // A png's bitCount is its bit depth times its channels: colour type 6 has four 8-bit channels,
    // giving 32, and colour type 3 keeps its 4-bit palette index.
    const Case cases[] = {
        {"32-bit bitmap", bitmap(48, 48, 32), false, 48, 48, 32},
        {"4-bit bitmap with its colours", bitmap(16, 16, 4), false, 16, 16, 4},
        {"odd width padded rows", bitmap(5, 3, 24), false, 5, 3, 24},
        {"RGBA png", png(256, 256, 8, 6), true, 256, 256, 32},
        {"palette png", png(32, 32, 4, 3), true, 32, 32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconImage image;
        ASSERT_TRUE(standin::parseIconImage(c.image.data(), c.image.size(), image));
        EXPECT_EQ(image.png, c.png);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bitCount, c.bitCount);
    }
}

TEST(IconImage, RejectsMalformedImages) {
    struct Case {
        const char* name;
        Bytes image;
    };
    Bytes shortPixels = bitmap(48, 48, 32);
    shortPixels.pop_back();
    Bytes oddHeight = bitmap(4, 4, 32);
    // Byte 8 is the low byte of the stored height, which is 8 for an icon 4 high; 7 is not twice
    // any height.
    oddHeight[8] = 7;
    Bytes negativeWidth = bitmap(4, 4, 32);
    // Byte 7 is the top byte of the width, so this sets its sign bit.
    negativeWidth[7] = 0x80;
    Bytes hugeColours = bitmap(4, 4, 8);
    // biClrUsed occupies bytes 32 to 35, so setting its top byte asks for 0x40000000 colours.
    hugeColours[35] = 0x40;  // biClrUsed
    Bytes wrongChunk = png(48, 48, 8, 6);
    // Byte 12 is the first letter of the chunk type.
    wrongChunk[12] = 'X';
    Bytes cutPng = png(48, 48, 8, 6);
    // 20 bytes end after the signature, the chunk length, the chunk type and the width, before the
    // height.
    cutPng.resize(20);
    Bytes headerAlone = bitmap(1, 1, 1);
    // Keeps the 40-byte header of a 1 by 1, 1-bit bitmap but none of its two colours or its rows.
    headerAlone.resize(40);
    // Compression 3 and a bit count of 7 must be refused even when every byte is present, and 5 is
    // not one of the PNG colour types.
    const Case cases[] = {
        {"pixels cut short", shortPixels},
        {"stored height not twice the image's", oddHeight},
        {"negative width", negativeWidth},
        {"compressed bitmap", bitmap(4, 4, 32, 3)},
        {"bit count of 7", bitmap(4, 4, 7)},
        {"colour table past the end", hugeColours},
        {"png without its header chunk first", wrongChunk},
        {"png cut inside its header", cutPng},
        {"png of an unknown colour type", png(48, 48, 8, 5)},
        {"header alone", headerAlone},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseCopy(c.image, c.image.size(), standin::parseIconImage));
    }
}

// ---- Version blocks.

// A version block with its wLength worked out; text values count characters, binary ones bytes.
Bytes versionBlock(std::u16string_view key, uint16_t type, const Bytes& value, uint16_t valueLength,
                   const std::vector<Bytes>& children = {}) {
    // Six zero bytes reserve wLength, wValueLength and wType, which are filled in once the block's
    // size is known.
    Bytes b(6, 0);
    putText(b, key);
    // The value starts on a DWORD boundary after the key.
    pad4(b);
    append(b, value);
    for (const Bytes& child : children) {
        pad4(b);
        append(b, child);
    }
    // wLength covers everything up to the end of the last child or value, with no trailing
    // padding; the parent pads before it appends the next child. For "Comments" with an empty
    // value: 6 + 18 = 24, then 2 bytes for the NUL, so wLength is 26.
    b[0] = static_cast<unsigned char>(b.size() & 0xFF);
    b[1] = static_cast<unsigned char>(b.size() >> 8);
    b[2] = static_cast<unsigned char>(valueLength & 0xFF);
    b[3] = static_cast<unsigned char>(valueLength >> 8);
    // Only the low byte of wType is set; byte 5 stays zero, so the type is 0 for binary and 1 for
    // text.
    b[4] = static_cast<unsigned char>(type);
    return b;
}

Bytes stringValue(std::u16string_view key, std::u16string_view value) {
    Bytes text;
    putText(text, value);
    // A text value's length counts characters including the terminator, so an empty string still
    // gives 1.
    return versionBlock(key, 1, text, static_cast<uint16_t>(value.size() + 1));
}

// Thirteen dwords, 52 bytes: signature, structure version, file version high and low, product
// version high and low, flags mask, flags, OS, file type, subtype and the two date words.
Bytes fixedFileInfo() {
    Bytes f;
    for (uint32_t value : {0xFEEF04BDu, 0x00010000u, 0x00010000u, 0x00010001u, 0x00020000u,
                           0x00030004u, 0x3Fu, 0x2u, 0x4u, 0x1u, 0x0u, 0x0u, 0x0u})
        put32(f, value);
    return f;
}

// The root carries the fixed info and has two children: a StringFileInfo holding one table of
// three strings, and a VarFileInfo whose Translation value is binary.
Bytes versionResource(const Bytes& fixed, const Bytes& translation) {
    Bytes table = versionBlock(u"041104b0", 1, {}, 0,
                               {stringValue(u"FileDescription", u"アップデート"),
                                stringValue(u"Comments", u""), stringValue(u"FileVersion", u"2")});
    Bytes strings = versionBlock(u"StringFileInfo", 1, {}, 0, {table});
    // Translation is binary (type 0), so its wValueLength is its size in bytes.
    Bytes var =
        versionBlock(u"Translation", 0, translation, static_cast<uint16_t>(translation.size()));
    Bytes vars = versionBlock(u"VarFileInfo", 1, {}, 0, {var});
    return versionBlock(u"VS_VERSION_INFO", 0, fixed, static_cast<uint16_t>(fixed.size()),
                        {strings, vars});
}

Bytes translation(std::initializer_list<uint16_t> words) {
    Bytes t;
    for (uint16_t word : words) put16(t, word);
    return t;
}

TEST(VersionInfo, ReadsFixedInfoStringsAndTranslations) {
    // Two pairs of language and code page, four bytes each.
    Bytes v = versionResource(fixedFileInfo(), translation({0x0411, 1200, 0x0409, 1252}));
    VersionInfo info;
    ASSERT_TRUE(standin::parseVersionInfo(v.data(), v.size(), info));
    ASSERT_TRUE(info.hasFixedInfo);
    EXPECT_EQ(info.fixed.signature, 0xFEEF04BDu);
    EXPECT_EQ(info.fixed.fileVersionMS, 0x00010000u);
    EXPECT_EQ(info.fixed.fileVersionLS, 0x00010001u);
    EXPECT_EQ(info.fixed.productVersionMS, 0x00020000u);
    EXPECT_EQ(info.fixed.productVersionLS, 0x00030004u);
    EXPECT_EQ(info.fixed.fileFlagsMask, 0x3Fu);
    EXPECT_EQ(info.fixed.fileFlags, 0x2u);
    EXPECT_EQ(info.fixed.fileOS, 0x4u);
    EXPECT_EQ(info.fixed.fileType, 0x1u);
    using Strings = std::map<std::string, std::string>;
    EXPECT_EQ(info.stringTables,
              (std::map<std::string, Strings>{
                  {"041104b0",
                   {{"FileDescription", "アップデート"}, {"Comments", ""}, {"FileVersion", "2"}}},
              }));
    ASSERT_EQ(info.translations.size(), 2u);
    EXPECT_EQ(info.translations[0].language, 0x0411);
    EXPECT_EQ(info.translations[0].codePage, 1200);
    EXPECT_EQ(info.translations[1].language, 0x0409);
    EXPECT_EQ(info.translations[1].codePage, 1252);
}

TEST(VersionInfo, TakesTextLengthsInBytesAsWell) {
    // Some writers give a string's wValueLength in bytes: the value still ends at its NUL.
    Bytes text;
    putText(text, u"update");
    // Here the value length is 14, the bytes of "update" with its NUL, not 7 characters.
    Bytes entry = versionBlock(u"ProductName", 1, text, static_cast<uint16_t>(text.size()));
    Bytes table = versionBlock(u"040904b0", 1, {}, 0, {entry});
    Bytes v = versionBlock(u"VS_VERSION_INFO", 0, {}, 0,
                           {versionBlock(u"StringFileInfo", 1, {}, 0, {table})});
    VersionInfo info;
    ASSERT_TRUE(standin::parseVersionInfo(v.data(), v.size(), info));
    // The root's value length is zero, so no fixed info is read.
    EXPECT_FALSE(info.hasFixedInfo);
    EXPECT_EQ(info.stringTables["040904b0"]["ProductName"], "update");
}

// The root's wLength is the full size, so any prefix, even one that stops in padding, leaves that
// length reaching past the end.
TEST(VersionInfo, RejectsEveryTruncation) {
    Bytes v = versionResource(fixedFileInfo(), translation({0x0411, 1200}));
    for (size_t size = 0; size < v.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size));
        EXPECT_FALSE(parseCopy(v, size, standin::parseVersionInfo));
    }
}

TEST(VersionInfo, RejectsMalformedBlocks) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    // The root key differs only in its last letter. The short fixed info is 48 of its 52 bytes, a
    // value length of 60 asks for 8 bytes more than the 52 present, and a single translation word
    // is half a pair.
    const Case cases[] = {
        {"another root key",
         [] { return versionBlock(u"VS_VERSION_INFX", 0, fixedFileInfo(), 52); }},
        {"fixed info with a wrong signature",
         [] {
             Bytes fixed = fixedFileInfo();
             fixed[0] = 0;
             return versionResource(fixed, translation({0x0411, 1200}));
         }},
        {"fixed info too short",
         [] {
             Bytes fixed = fixedFileInfo();
             fixed.resize(48);
             return versionResource(fixed, translation({0x0411, 1200}));
         }},
        {"binary value past its block",
         [] { return versionBlock(u"VS_VERSION_INFO", 0, fixedFileInfo(), 60); }},
        {"translation of an odd size",
         [] { return versionResource(fixedFileInfo(), translation({0x0411})); }},
        {"child longer than its parent",
         [] {
             Bytes v = versionResource(fixedFileInfo(), translation({0x0411, 1200}));
             // The first child, StringFileInfo, follows the root's header and key (padded to 40
             // bytes) and its fixed info.
             size_t child = 40 + 52;
             // Setting this child's wLength to 0x7FFF reaches far past the end of the root.
             v[child] = 0xFF;
             v[child + 1] = 0x7F;
             return v;
         }},
        {"block shorter than its own header",
         [] {
             Bytes v = versionResource(fixedFileInfo(), translation({0x0411, 1200}));
             size_t child = 40 + 52;
             // A length of 4 is less than the 6-byte block header.
             v[child] = 4;
             v[child + 1] = 0;
             return v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes v = c.make();
        VersionInfo info;
        EXPECT_FALSE(standin::parseVersionInfo(v.data(), v.size(), info));
    }
}

}  // namespace
