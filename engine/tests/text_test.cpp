// The separator tests over double-byte paths, on the stand-in and under Wine, whose Japanese
// locale gives code page 932 as the system's ANSI code page, as a Japanese Windows has it.
#include "engine/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The system decides which bytes lead: on code page 932 these ranges, never ASCII.
TEST(SeparatorTests, LeadBytesAreThoseOfTheSystemsCodePage) {
    for (int byte = 0; byte < 256; ++byte) {
        bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(isLeadByte(static_cast<unsigned char>(byte)), lead) << byte;
    }
}

// ソ (83 5C), 表 (95 5C) and 能 (94 5C) end in the byte of a backslash that is none.
TEST(SeparatorTests, StepOverDoubleByteCharacters) {
    struct Row {
        const char* path;
        int lastSeparator;  // its offset, or -1 for none
        bool endsWithSeparator;
    } rows[] = {
        {"", -1, false},
        {"VELMORANT", -1, false},
        {"c:\\Games\\VELMORANT", 8, false},
        {"c:\\Games\\", 8, true},
        {"e:\\データ\\表", 9, false},
        {"e:\\能力\\ソ", 7, false},
        {"D:\\ソフト", 2, false},
        {"D:\\ソフト\\", 9, true},
        {"表", -1, false},
        // A lead byte without its second byte is a character of its own.
        {"c:\\a\x83", 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        char path[64];
        strcpy(path, row.path);
        char* last = lastSeparator(path);
        EXPECT_EQ(last ? static_cast<int>(last - path) : -1, row.lastSeparator);
        EXPECT_EQ(endsWithSeparator(path), row.endsWithSeparator);
    }
}

// The folders the product's files may be joined to: nothing that climbs out, reaches another
// drive or folder, or cuts a character.
TEST(SeparatorTests, InstallFolders) {
    struct Row {
        const char* path;
        bool accepted;
    } rows[] = {
        {"c:\\Program Files\\VANTRE\\VELMORANT", true},
        {"D:\\ソフト\\表", true},
        {"c:\\Games\\v1.0\\..data", true},
        {"c:\\", true},
        {"", false},
        {"VELMORANT", false},
        {"\\Games\\VELMORANT", false},
        {"c:Games", false},
        {"c:\\Games\\..", false},
        {"c:\\Games\\..\\..\\Windows\\System32", false},
        {"c:\\.\\Games", false},
        {"c:\\Games\\...\\x", false},
        {"c:\\Games\\VELMORANT\x83", false},
        // 83 5C is ソ, no separator: one folder "GamesソVELMORANT".
        {"c:\\Games\x83\\VELMORANT", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(isInstallFolder(row.path), row.accepted);
    }
}

}  // namespace
