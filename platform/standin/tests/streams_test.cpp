// C streams on Windows paths: the modes, their errors, positioning and large content.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/standin/tests/file_support.h"

namespace {

using filetest::FileTest;

using Streams = FileTest;

// Writes `written` when given, then reads from the start when the mode reads.
struct ModeCase {
    const char* mode;
    const char* before;  // null: no file
    const char* written;
    const char* read;  // what a read from the start gives; null for a mode that cannot read
    // The file's whole content after the stream is closed.
    const char* after;
};

// Each row first removes the file, so a null `before` means the mode meets no file. Writes are
// flushed before any seek, and a mode that cannot read must fail its first read.
TEST_F(Streams, ModesOpenWriteAndReadAsTheCLibraryDoes) {
    const ModeCase cases[] = {
        {"r", "abc", nullptr, "abc", "abc"},  {"rb", "abc", nullptr, "abc", "abc"},
        {"rt", "abc", nullptr, "abc", "abc"}, {"w", "abc", "XY", nullptr, "XY"},
        {"wb", nullptr, "XY", nullptr, "XY"}, {"wx", nullptr, "XY", nullptr, "XY"},
        {"a", "abc", "XY", nullptr, "abcXY"}, {"ab", nullptr, "XY", nullptr, "XY"},
        {"r+", "abc", "XY", "XYc", "XYc"},    {"rb+", "abc", "XY", "XYc", "XYc"},
        {"w+", "abc", "XY", "XY", "XY"},      {"a+", "abc", "XY", "abcXY", "abcXY"},
        {"a+b", nullptr, "XY", "XY", "XY"},
    };
    for (const ModeCase& row : cases) {
        SCOPED_TRACE(row.mode);
        unlink(host("file.txt").c_str());
        if (row.before) put("file.txt", row.before);
        FILE* file = fopen("C:\\file.txt", row.mode);
        ASSERT_NE(file, nullptr);
        if (row.written) {
            // fputs is expected to report exactly 1, not just some non-negative value.
            EXPECT_EQ(fputs(row.written, file), 1);
            EXPECT_EQ(fflush(file), 0);
        }
        if (row.read) {
            char buffer[16] = {};
            // Reads go from the start: r+ writing XY over abc gives XYc, while a+ appends, so its
            // read sees abcXY.
            ASSERT_EQ(fseek(file, 0, SEEK_SET), 0);
            // The buffer takes at most 15 characters and keeps a zero from its initialiser, so the
            // text read is always terminated.
            EXPECT_EQ(fread(buffer, 1, sizeof buffer - 1, file), strlen(row.read));
            EXPECT_STREQ(buffer, row.read);
        } else {
            // Write-only modes give EOF and set the error indicator, not the end-of-file
            // indicator.
            EXPECT_EQ(fgetc(file), EOF);
            EXPECT_TRUE(ferror(file));
        }
        EXPECT_EQ(fclose(file), 0);
        EXPECT_EQ(content("file.txt"), row.after);
    }
}

TEST_F(Streams, FailWithTheCLibrarysErrors) {
    put("file.txt", "abc");
    put("locked.txt", "abc");
    makeReadOnly("locked.txt");
    ASSERT_EQ(mkdir(host("folder").c_str(), 0755), 0);
    struct Case {
        const char* path;
        const char* mode;
        int error;
    };
    const Case cases[] = {
        {"C:\\missing.txt", "r", ENOENT},
        {"C:\\missing.txt", "r+", ENOENT},
        {"C:\\missing\\file.txt", "w", ENOENT},
        {"C:\\file.txt", "wx", EEXIST},
        {"C:\\file.txt", "", EINVAL},
        {"C:\\file.txt", "z", EINVAL},
        {"C:\\bad|name.txt", "w", EINVAL},
        {"C:\\locked.txt", "w", EACCES},
        {"C:\\locked.txt", "a", EACCES},
        {"C:\\locked.txt", "r+", EACCES},
        {"C:\\folder", "r", EACCES},
        {nullptr, "r", EINVAL},
        {"C:\\file.txt", nullptr, EINVAL},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.path ? row.path : "null") + " " +
                     (row.mode ? row.mode : "null"));
        // errno is cleared before each open so that a value left by an earlier row cannot pass.
        errno = 0;
        FILE* file = fopen(row.path, row.mode);
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(errno, row.error);
        // Closes a stream that opened when it should not have, so later rows and the content
        // checks still run.
        if (file) fclose(file);
    }
    // The refused "w" and "a" opens of locked.txt and the "wx" open of file.txt must leave both
    // files untouched.
    EXPECT_EQ(content("file.txt"), "abc");
    EXPECT_EQ(content("locked.txt"), "abc");
}

TEST_F(Streams, SeekAndTell) {
    put("file.txt", "0123456789");
    FILE* file = fopen("C:\\file.txt", "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseek(file, 4, SEEK_SET), 0);
    EXPECT_EQ(ftell(file), 4);
    EXPECT_EQ(fgetc(file), '4');
    // C requires a positioning call between a read and a write on an update stream, and this one
    // provides it: ten bytes minus two puts the position at 8.
    ASSERT_EQ(fseek(file, -2, SEEK_END), 0);
    EXPECT_EQ(ftell(file), 8);
    EXPECT_EQ(fputc('X', file), 'X');
    ASSERT_EQ(fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(ftell(file), 10);
    // A target before the start of the file fails; the written X stays at position 8.
    EXPECT_NE(fseek(file, -20, SEEK_SET), 0);
    EXPECT_EQ(fclose(file), 0);
    EXPECT_EQ(content("file.txt"), "01234567X9");
}

TEST_F(Streams, CarryLargeContentWhole) {
    // Bytes come from (i * 31) ^ (i >> 9), so neighbouring bytes differ and the pattern shifts
    // every 512 bytes, which makes a dropped or misplaced piece show in the comparison.
    std::string data(1000003, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31) ^ (i >> 9));
    FILE* out = fopen("C:\\large.bin", "wb");
    ASSERT_NE(out, nullptr);
    // Pieces of every size, beside and across the buffer's boundary.
    size_t done = 0;
    for (size_t piece = 1; done < data.size(); piece = piece * 3 + 1) {
        // Pieces grow as piece * 3 + 1 and wrap at 150000: the first writes are 2, 5, 14 and 41
        // bytes, and the last is cut to what remains.
        size_t size = std::min(piece % 150000 + 1, data.size() - done);
        ASSERT_EQ(fwrite(data.data() + done, 1, size, out), size);
        done += size;
    }
    ASSERT_EQ(fclose(out), 0);
    EXPECT_EQ(content("large.bin"), data);

    FILE* in = fopen("C:\\large.bin", "rb");
    ASSERT_NE(in, nullptr);
    // Asks for one byte more than the file holds, so fread must stop short at the true size and
    // set the end-of-file indicator.
    std::string back(data.size() + 1, '\0');
    EXPECT_EQ(fread(back.data(), 1, back.size(), in), data.size());
    EXPECT_TRUE(feof(in));
    back.resize(data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(fclose(in), 0);
}

TEST_F(Streams, OnHostPathsStayOutsideTheMachine) {
    put("file.txt", "abc");
    // Holds the file open through its Windows path while its host path is opened below.
    FileHandle exclusive = filetest::open("C:\\file.txt", GENERIC_READ);
    ASSERT_TRUE(exclusive.valid());
    // The stand-in's own files are opened by their host paths; no Windows sharing applies.
    FILE* file = fopen(host("file.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    fclose(file);
}

}  // namespace
