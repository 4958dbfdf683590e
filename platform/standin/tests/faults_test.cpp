// Failures on purpose: host faults on file content for handles, copies and streams, and the
// `fail` lines of the machine's settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/kernel.h"
#include "platform/standin/files.h"
#include "platform/standin/test_machine.h"
#include "platform/standin/tests/file_support.h"

namespace {

using filetest::FileTest;

// Bytes cycle through i % 241, so pattern(n) rebuilds any prefix of a longer pattern. That lets
// data.substr(0, n) be compared with pattern(n).
std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i % 241);
    return data;
}

using HostFaults = FileTest;

// The 1000 bytes fit in the stream's buffer, so fwrite reports them all. The host write only
// happens in fclose, where the 100-byte limit stops it: fclose returns EOF with errno ENOSPC, and
// exactly the first 100 bytes reach the file.
TEST_F(HostFaults, AStreamWriteFailingAfterNBytesReachesFclose) {
    standin::failHostWrites(100, ENOSPC);
    FILE* file = fopen("C:\\out.bin", "wb");
    ASSERT_NE(file, nullptr);
    std::string data = pattern(1000);
    EXPECT_EQ(fwrite(data.data(), 1, data.size(), file), data.size());  // still in the buffer
    errno = 0;
    EXPECT_EQ(fclose(file), EOF);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(content("out.bin"), data.substr(0, 100));
    // Closed all the same: nothing holds the file any more.
    EXPECT_TRUE(filetest::open("C:\\out.bin", GENERIC_READ).valid());
}

// 300000 bytes overflow the stream buffer, so fwrite itself calls the host write. The host write
// stops at 70000, which makes fwrite come up short with the stream's error flag and errno set.
TEST_F(HostFaults, AStreamWritePastItsBufferComesUpShort) {
    standin::failHostWrites(70000, ENOSPC);
    FILE* file = fopen("C:\\out.bin", "wb");
    ASSERT_NE(file, nullptr);
    std::string data = pattern(300000);
    errno = 0;
    EXPECT_LT(fwrite(data.data(), 1, data.size(), file), data.size());
    EXPECT_TRUE(ferror(file));
    EXPECT_EQ(errno, ENOSPC);
    fclose(file);
    EXPECT_EQ(content("out.bin"), data.substr(0, 70000));
}

// The read limit of 10 gives fread 10 bytes and then an error. feof stays false because the file
// had not ended, so a caller can tell the two apart.
TEST_F(HostFaults, AStreamReadFailingAfterNBytesSetsTheError) {
    put("in.bin", pattern(1000));
    standin::failHostReads(10, EIO);
    FILE* file = fopen("C:\\in.bin", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[100];
    errno = 0;
    EXPECT_EQ(fread(buffer, 1, sizeof buffer, file), 10u);
    EXPECT_TRUE(ferror(file));
    EXPECT_FALSE(feof(file));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(std::string(buffer, 10), pattern(10));
    EXPECT_EQ(fclose(file), 0);
}

// The limit counts bytes across calls. After 4+4 = 8 bytes, the third call moves only 2 and
// reaches the limit: WriteFile fails with ERROR_DISK_FULL yet reports written = 2. Later calls
// move 0. After clearHostFaults, writing resumes at the file position, giving "aaaabbbbcc" +
// "eeee".
TEST_F(HostFaults, CountEveryWriteTowardsTheLimit) {
    FileHandle file = filetest::open("C:\\out.txt", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(file.valid());
    standin::failHostWrites(10, ENOSPC);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file.get(), "aaaa", 4, &written, nullptr));
    EXPECT_TRUE(WriteFile(file.get(), "bbbb", 4, &written, nullptr));
    EXPECT_FALSE(WriteFile(file.get(), "cccc", 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 2u);  // what reached the disk before it filled
    EXPECT_FALSE(WriteFile(file.get(), "dddd", 4, &written, nullptr));
    EXPECT_EQ(written, 0u);
    standin::clearHostFaults();
    EXPECT_TRUE(WriteFile(file.get(), "eeee", 4, &written, nullptr));
    EXPECT_EQ(content("out.txt"), "aaaabbbbcceeee");
}

TEST_F(HostFaults, TurnIntoWin32Errors) {
    struct Case {
        const char* name;
        int errnoValue;
        DWORD error;
    };
    // Each errno maps to one Win32 error, and ReadFile and WriteFile map it alike; ENOSPC and
    // EDQUOT both become ERROR_DISK_FULL.
    const Case cases[] = {
        {"no space", ENOSPC, ERROR_DISK_FULL},
        {"over quota", EDQUOT, ERROR_DISK_FULL},
        {"input/output", EIO, ERROR_GEN_FAILURE},
        {"too large", EFBIG, ERROR_FILE_TOO_LARGE},
        {"read-only file system", EROFS, ERROR_WRITE_PROTECT},
        {"permission", EACCES, ERROR_ACCESS_DENIED},
    };
    put("file.txt", "abcdef");
    FileHandle file = filetest::open("C:\\file.txt", GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(file.valid());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        char buffer[4];
        // count starts at 99 so the check below shows that a failed ReadFile sets it to 0.
        DWORD count = 99;
        // A limit of 0 fails the very first call. Faults are cleared at the end of every row, so
        // each row starts from working reads and writes.
        standin::failHostReads(0, row.errnoValue);
        EXPECT_FALSE(ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_EQ(count, 0u);
        standin::failHostWrites(0, row.errnoValue);
        EXPECT_FALSE(WriteFile(file.get(), "x", 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), row.error);
        standin::clearHostFaults();
    }
    // Every write in the loop failed before moving a byte, so the file keeps its content.
    EXPECT_EQ(content("file.txt"), "abcdef");
}

// ReadFile returns FALSE but still reports in *read the 30 bytes it moved before the fault, and
// those bytes are in the buffer.
TEST_F(HostFaults, ReadFileGivesTheBytesBeforeTheFault) {
    put("in.bin", pattern(100));
    FileHandle file = filetest::open("C:\\in.bin", GENERIC_READ);
    standin::failHostReads(30, EIO);
    char buffer[100];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(read, 30u);
    EXPECT_EQ(std::string(buffer, read), pattern(30));
}

TEST_F(HostFaults, LeaveNoCopyBehind) {
    struct Case {
        const char* name;
        bool destinationExists;
        bool failReads;
        DWORD error;
    };
    const Case cases[] = {
        {"disk full on a new copy", false, false, ERROR_DISK_FULL},
        {"disk full over a file", true, false, ERROR_DISK_FULL},
        {"unreadable source", false, true, ERROR_GEN_FAILURE},
    };
    // The limit of 100000 falls in the middle of the 200000-byte source, so the copy fails partway
    // through.
    std::string data = pattern(200000);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        put("source.bin", data);
        // The destination is removed before each row, so only rows that ask for an existing one
        // start with copy.bin present.
        unlink(host("copy.bin").c_str());
        if (row.destinationExists) put("copy.bin", "old");
        if (row.failReads) {
            standin::failHostReads(100000, EIO);
        } else {
            standin::failHostWrites(100000, ENOSPC);
        }
        EXPECT_FALSE(CopyFileA("C:\\source.bin", "C:\\copy.bin", FALSE));
        EXPECT_EQ(GetLastError(), row.error);
        // A failed copy leaves no destination at all. Where it was replacing "old", that file is
        // gone as well.
        EXPECT_FALSE(exists("copy.bin"));
        standin::clearHostFaults();
        // With failIfExists TRUE this copy only succeeds if nothing was left at copy.bin; it also
        // restores the data for the next row.
        ASSERT_TRUE(CopyFileA("C:\\source.bin", "C:\\copy.bin", TRUE));
        EXPECT_EQ(content("copy.bin"), data);
    }
}

TEST_F(HostFaults, EndWithTheirMachine) {
    {
        standin::TestMachine inner;
        // The inner machine's destructor clears the host faults, so the write below, on the
        // fixture's own machine, succeeds although a write fault with limit 0 was set.
        standin::failHostWrites(0, EIO);
    }
    FileHandle file = filetest::open("C:\\out.txt", GENERIC_WRITE, 0, CREATE_NEW);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file.get(), "abc", 3, &written, nullptr));
}

// A watcher set through its guard goes with the guard, however the scope that made it ends.
TEST_F(HostFaults, AWatcherEndsWithItsGuard) {
    // The watcher stores the total bytes written since it was set; the guard is left by an
    // exception rather than by reaching the end of its block.
    uint64_t seen = 0;
    auto writeThree = [] {
        FileHandle file = filetest::open("C:\\out.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
        DWORD written = 0;
        return WriteFile(file.get(), "abc", 3, &written, nullptr);
    };
    try {
        standin::WatchedHostWrites counting([&](uint64_t written) { seen = written; });
        ASSERT_TRUE(writeThree());
        throw std::runtime_error("the scope ends early");
    } catch (const std::runtime_error&) {
    }
    // The guard's destructor ran during unwinding and cleared the watcher. The second write
    // therefore leaves seen at the 3 of the first write.
    EXPECT_EQ(seen, 3u);
    ASSERT_TRUE(writeThree());
    EXPECT_EQ(seen, 3u);
}

// ---- The write-behind ------------------------------------------------------------------------

// The three ways the stand-in writes a file's content, each of which writes behind.
enum class Writer { Stream, Handle, Copy };

// The data length is four steps of the write-behind plus 12345, so it is not a whole number of
// steps.
struct WriteBehindTest : FileTest {
    // Enough for the write-behind to start writeback several times and to wait on it.
    const std::string data = pattern(4 * standin::kWriteBehindStep + 12345);

    // Writes the data to out.bin in blocks of an odd size (the copy in its own); true when every
    // call succeeded, else *error is errno for a stream and the last error otherwise.
    bool writeOut(Writer writer, int* error) {
        constexpr size_t kBlock = 100003;
        *error = 0;
        // A stream stops at its first short fwrite and keeps that errno. An error from fclose only
        // counts if every fwrite succeeded, so the first error reported is the one kept.
        if (writer == Writer::Stream) {
            FILE* file = fopen("C:\\out.bin", "wb");
            if (!file) return false;
            bool written = true;
            for (size_t at = 0; at < data.size() && written; at += kBlock) {
                size_t size = std::min(kBlock, data.size() - at);
                written = fwrite(data.data() + at, 1, size, file) == size;
                if (!written) *error = errno;
            }
            if (fclose(file) != 0 && written) {
                written = false;
                *error = errno;
            }
            return written;
        }
        // A handle stops at the first failing WriteFile. A copy takes its data from source.bin,
        // which each test must put first.
        bool written = true;
        if (writer == Writer::Handle) {
            FileHandle file = filetest::open("C:\\out.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
            if (!file.valid()) return false;
            for (size_t at = 0; at < data.size() && written; at += kBlock) {
                DWORD size = static_cast<DWORD>(std::min(kBlock, data.size() - at)), put = 0;
                written = WriteFile(file.get(), data.data() + at, size, &put, nullptr);
            }
        } else {
            written = CopyFileA("C:\\source.bin", "C:\\out.bin", FALSE);
        }
        // The Win32 error is stored as an int so both kinds of writer report through the same
        // *error.
        if (!written) *error = static_cast<int>(GetLastError());
        return written;
    }
};

// The order follows the enum, so static_cast<int>(writer) indexes kWriterNames.
const Writer kWriters[] = {Writer::Stream, Writer::Handle, Writer::Copy};
const char* const kWriterNames[] = {"stream", "handle", "copy"};

TEST_F(WriteBehindTest, KeepsEveryByteInItsPlace) {
    put("source.bin", data);
    for (Writer writer : kWriters) {
        SCOPED_TRACE(kWriterNames[static_cast<int>(writer)]);
        int error = 0;
        EXPECT_TRUE(writeOut(writer, &error));
        // With EXPECT_TRUE on == a mismatch is reported without printing both multi-step strings.
        EXPECT_TRUE(content("out.bin") == data);
    }
}

// What the writes report when a call of the write-behind fails. Starting writeback reports no
// failure of the data, so only a failed wait is a failed write: the flush could not see it later.
TEST_F(WriteBehindTest, FailsAWriteOnlyForAWritebackThatFailed) {
    struct Case {
        const char* name;
        void (*arm)(uint64_t, int);
        int errnoValue;
        bool fails;
    };
    // With a limit of 0, every write-behind call of the armed kind fails. Only a failed wait with
    // EIO fails the write. A refused start, a failing start and a wait refused with ENOSYS all
    // leave the data written in full.
    const Case cases[] = {
        {"start refused", standin::failHostWritebackStarts, EINVAL, false},
        {"start failing", standin::failHostWritebackStarts, EIO, false},
        {"wait refused", standin::failHostWritebackWaits, ENOSYS, false},
        {"wait failing", standin::failHostWritebackWaits, EIO, true},
    };
    put("source.bin", data);
    for (const Case& row : cases) {
        for (Writer writer : kWriters) {
            SCOPED_TRACE(std::string(row.name) + ", " + kWriterNames[static_cast<int>(writer)]);
            row.arm(0, row.errnoValue);
            int error = 0;
            bool written = writeOut(writer, &error);
            // Faults are cleared right after the write and before any check, so the next writer
            // and the content read start without them.
            standin::clearHostFaults();
            if (!row.fails) {
                EXPECT_TRUE(written);
                EXPECT_TRUE(content("out.bin") == data);
                continue;
            }
            EXPECT_FALSE(written);
            // A stream reports EIO through errno; a handle or a copy reports ERROR_GEN_FAILURE,
            // and a failed copy leaves no out.bin.
            EXPECT_EQ(error, writer == Writer::Stream ? EIO : static_cast<int>(ERROR_GEN_FAILURE));
            if (writer == Writer::Copy) {
                EXPECT_FALSE(exists("out.bin"));
            }
        }
    }
}

TEST_F(WriteBehindTest, LeavesTheBytesBeforeAFailedWrite) {
    // The limit lies 777 bytes into the third step, so two writebacks have already run. The file
    // still holds exactly the first `reached` bytes. The copy is left out because a failed copy
    // keeps no file.
    const uint64_t reached = 2 * standin::kWriteBehindStep + 777;
    for (Writer writer : {Writer::Stream, Writer::Handle}) {
        SCOPED_TRACE(kWriterNames[static_cast<int>(writer)]);
        standin::failHostWrites(reached, ENOSPC);
        int error = 0;
        EXPECT_FALSE(writeOut(writer, &error));
        standin::clearHostFaults();
        EXPECT_EQ(error, writer == Writer::Stream ? ENOSPC : static_cast<int>(ERROR_DISK_FULL));
        EXPECT_TRUE(content("out.bin") == data.substr(0, reached));
    }
}

// ---- The settings' `fail` lines -----------------------------------------------------------

using InjectedFailures = FileTest;

TEST_F(InjectedFailures, FailTheNamedOperationAlone) {
    struct Case {
        const char* operation;
        std::function<bool()> call;
    };
    // Opened before the settings name a failure, so that SetFileTime has a handle.
    put("source.txt", "data");
    // Share mode 7 is the three share flags together, so the opens of the cases below can coexist
    // with this handle.
    FileHandle timed = filetest::open("C:\\source.txt", GENERIC_WRITE, 7);
    ASSERT_TRUE(timed.valid());
    const Case cases[] = {
        {"CreateFileA",
         [] { return filetest::open("C:\\source.txt", GENERIC_WRITE, 7, CREATE_ALWAYS).valid(); }},
        {"CopyFileA", [] { return CopyFileA("C:\\source.txt", "C:\\copy.txt", FALSE) != FALSE; }},
        {"MoveFileExA", [] { return MoveFileExA("C:\\source.txt", "C:\\moved.txt", 0) != FALSE; }},
        {"DeleteFileA", [] { return DeleteFileA("C:\\source.txt") != FALSE; }},
        {"SetFileAttributesA",
         [] { return SetFileAttributesA("C:\\source.txt", FILE_ATTRIBUTE_HIDDEN) != FALSE; }},
        {"SetFileTime",
         [&timed] {
             FILETIME time = filetest::fileTime(120000000000000000);
             return SetFileTime(timed.get(), &time, &time, &time) != FALSE;
         }},
    };
    // The write time is read before any failure so that a failing SetFileTime can be shown to have
    // changed nothing.
    uint64_t writeTime = 0;
    {
        FILETIME time;
        ASSERT_TRUE(GetFileTime(timed.get(), nullptr, nullptr, &time));
        writeTime = filetest::ticks(time);
    }
    for (const Case& row : cases) {
        for (const char* result : {"", " 112"}) {
            SCOPED_TRACE(std::string(row.operation) + result);
            // The settings file in the machine root is rewritten before each call. A bare "fail
            // <operation>" line makes the call fail with ERROR_ACCESS_DENIED, and the variant with
            // " 112" makes it fail with ERROR_DISK_FULL.
            machine.writeFile("settings", std::string("fail ") + row.operation + result + "\n");
            EXPECT_FALSE(row.call());
            EXPECT_EQ(GetLastError(), *result ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
            // A failed operation has no side effect: the content, attributes and write time stay,
            // and neither copy.txt nor moved.txt appears.
            EXPECT_EQ(content("source.txt"), "data");
            EXPECT_FALSE(exists("copy.txt"));
            EXPECT_FALSE(exists("moved.txt"));
            EXPECT_EQ(GetFileAttributesA("C:\\source.txt"), FILE_ATTRIBUTE_NORMAL);
            FILETIME time;
            ASSERT_TRUE(GetFileTime(timed.get(), nullptr, nullptr, &time));
            EXPECT_EQ(filetest::ticks(time), writeTime);
            // Every other operation goes on working.
            FileHandle reader = filetest::open("C:\\source.txt", GENERIC_READ, 7);
            // The reading open is the same kind of call as the CreateFileA case, so it may only
            // fail when CreateFileA is the operation named in the line.
            EXPECT_TRUE(reader.valid() || std::string(row.operation) == "CreateFileA");
        }
    }
    // Removing the settings file drops the line, so every call must succeed again.
    unlink(machine.path("settings").c_str());
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.operation) + " without the line");
        // The files are put back before each call, since the rename and the delete take source.txt
        // away and a leftover copy or move target would change the outcome.
        put("source.txt", "data");
        unlink(host("copy.txt").c_str());
        unlink(host("moved.txt").c_str());
        EXPECT_TRUE(row.call());
    }
}

}  // namespace
