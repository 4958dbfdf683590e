// What the stand-in plays as a real machine does: a CD-ROM that takes no write, host files that
// are no Windows files, symbolic links that are judged and changed themselves, free space, and
// named mutexes across programs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/kernel.h"
#include "platform/standin/tests/file_support.h"

namespace {

using filetest::FileTest;

// ---- A CD-ROM -----------------------------------------------------------------------------

// Drive c: and a disc in e:, whose folder the host could write.
struct Disc : FileTest {
    // The drives file gives c: the host folder drive_c and e: a cdrom on the host folder disc, as
    // the later reads of drive_c/source.pac and disc/GAME/... show; the disc's files are then
    // written straight on the host, where no Windows call could put them.
    Disc() {
        machine.writeFile("drives", "c: fixed \"\" drive_c\ne: cdrom DISC disc\n");
        machine.writeFile("disc/GAME/game.pac", "disc content");
        machine.writeFile("disc/GAME/other.pac", "other");
        put("source.pac", "from c");
    }
    // Reads through the host, past the drive letter, so the checks see the bytes actually stored
    // rather than what a Windows call would report.
    std::string onDisc(const char* name) const {
        return machine.readFile(std::string("disc/") + name);
    }
};

// One row of the refusal table: a label for SCOPED_TRACE and an attempt that returns true when the
// change was accepted.
struct DiscChange {
    const char* what;
    std::function<bool()> change;
};

TEST_F(Disc, TakesNoChangeOfAnyKind) {
    // Every row must fail and leave ERROR_ACCESS_DENIED; the rows cover each open mode that writes
    // or creates, stdio streams, copies and moves in both directions, attribute changes and
    // folders.
    const DiscChange changes[] = {
        {"open for writing",
         [] { return filetest::open("e:\\GAME\\game.pac", GENERIC_WRITE, 7).valid(); }},
        {"open for reading and writing",
         [] {
             return filetest::open("e:\\GAME\\game.pac", GENERIC_READ | GENERIC_WRITE, 7).valid();
         }},
        {"open to set times",
         [] { return filetest::open("e:\\GAME\\game.pac", FILE_WRITE_ATTRIBUTES, 7).valid(); }},
        {"create anew",
         [] { return filetest::open("e:\\GAME\\new.pac", GENERIC_READ, 0, CREATE_NEW).valid(); }},
        {"create over a file",
         [] {
             return filetest::open("e:\\GAME\\game.pac", GENERIC_READ, 0, CREATE_ALWAYS).valid();
         }},
        {"truncate",
         [] {
             return filetest::open("e:\\GAME\\game.pac", GENERIC_WRITE, 0, TRUNCATE_EXISTING)
                 .valid();
         }},
        {"open always a new file",
         [] { return filetest::open("e:\\GAME\\new.pac", GENERIC_READ, 0, OPEN_ALWAYS).valid(); }},
        {"stream for writing",
         [] {
             // fopen reports through errno, not the last error, so the row turns EACCES into
             // ERROR_ACCESS_DENIED for the common check in the loop; any other errno leaves the
             // last error at 0 and that check fails.
             FILE* stream = fopen("e:\\GAME\\new.pac", "wb");
             if (stream) fclose(stream);
             if (!stream && errno == EACCES) SetLastError(ERROR_ACCESS_DENIED);
             return stream != nullptr;
         }},
        {"stream for appending",
         [] {
             FILE* stream = fopen("e:\\GAME\\game.pac", "ab");
             if (stream) fclose(stream);
             if (!stream && errno == EACCES) SetLastError(ERROR_ACCESS_DENIED);
             return stream != nullptr;
         }},
        {"copy onto it",
         [] { return CopyFileA("c:\\source.pac", "e:\\GAME\\new.pac", FALSE) != 0; }},
        {"copy over a file",
         [] { return CopyFileA("c:\\source.pac", "e:\\GAME\\game.pac", FALSE) != 0; }},
        {"delete", [] { return DeleteFileA("e:\\GAME\\game.pac") != 0; }},
        {"rename on it",
         [] { return MoveFileExA("e:\\GAME\\game.pac", "e:\\GAME\\moved.pac", 0) != 0; }},
        {"replace on it",
         [] {
             return MoveFileExA("e:\\GAME\\other.pac", "e:\\GAME\\game.pac",
                                MOVEFILE_REPLACE_EXISTING) != 0;
         }},
        {"move onto it", [] { return MoveFileExA("c:\\source.pac", "e:\\GAME\\new.pac", 0) != 0; }},
        {"attributes",
         [] { return SetFileAttributesA("e:\\GAME\\game.pac", FILE_ATTRIBUTE_HIDDEN) != 0; }},
        {"read-only cleared",
         [] { return SetFileAttributesA("e:\\GAME\\game.pac", FILE_ATTRIBUTE_NORMAL) != 0; }},
        {"new folder", [] { return CreateDirectoryA("e:\\NEW", nullptr) != 0; }},
        {"folder removed", [] { return RemoveDirectoryA("e:\\EMPTY") != 0; }},
    };
    // EMPTY is made on the host before the loop so the "folder removed" row has an empty folder it
    // could remove; it must still be there afterwards.
    ASSERT_EQ(mkdir(machine.path("disc/EMPTY").c_str(), 0755), 0);
    for (const DiscChange& change : changes) {
        SCOPED_TRACE(change.what);
        // Cleared before each row so an ERROR_ACCESS_DENIED left by the previous row cannot pass
        // this row's check.
        SetLastError(0);
        EXPECT_FALSE(change.change());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // After every refusal the disc holds the same bytes and no new file or folder, the empty
    // folder is still there, and the move left its source on c:.
    EXPECT_EQ(onDisc("GAME/game.pac"), "disc content");
    EXPECT_EQ(onDisc("GAME/other.pac"), "other");
    struct stat info;
    EXPECT_NE(stat(machine.path("disc/GAME/new.pac").c_str(), &info), 0);
    EXPECT_NE(stat(machine.path("disc/NEW").c_str(), &info), 0);
    EXPECT_EQ(stat(machine.path("disc/EMPTY").c_str(), &info), 0);
    EXPECT_EQ(machine.readFile("drive_c/source.pac"), "from c");
    // The disc reports its file as normal, not read-only, although it takes no write.
    EXPECT_EQ(GetFileAttributesA("e:\\GAME\\game.pac"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST_F(Disc, IsReadAsAnyDrive) {
    FileHandle file = filetest::open("e:\\GAME\\game.pac", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(file.valid());
    char buffer[32] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "disc content");
    // OPEN_ALWAYS on an existing file with read access creates nothing, so the disc allows it.
    EXPECT_TRUE(filetest::open("e:\\GAME\\game.pac", GENERIC_READ, 7, OPEN_ALWAYS).valid());
    EXPECT_TRUE(CopyFileA("e:\\GAME\\game.pac", "c:\\copy.pac", TRUE));
    SetLastError(0);
    // An existing folder answers ERROR_ALREADY_EXISTS rather than ERROR_ACCESS_DENIED, so that
    // case is told apart from the disc's refusal.
    EXPECT_FALSE(CreateDirectoryA("e:\\GAME", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(Disc, HasNoFreeSpaceWhateverTheSettingsSay) {
    // The line for e: is ignored; the one for c: is counted in MiB, so 700 gives 700 << 20 =
    // 734003200 bytes free.
    machine.writeFile("settings", "freespace e: 5000\nfreespace c: 700\n");
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("e:\\GAME", &available, &total, &free));
    EXPECT_EQ(available.QuadPart, 0u);
    EXPECT_EQ(free.QuadPart, 0u);
    ASSERT_TRUE(GetDiskFreeSpaceExA("c:\\", &available, &total, &free));
    EXPECT_EQ(free.QuadPart, 700ull << 20);
}

// As on Windows, the folder asked about must be there: a folder yet to be made has no volume.
TEST_F(Disc, FreeSpaceOfAMissingFolderIsNotFound) {
    // With every output null the call still has to fail, so the failure does not hang on which
    // results were asked for; both a missing leaf and a missing chain of folders are tried.
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceExA("c:\\Program Files\\Missing", nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceExA("c:\\Missing\\Deeper", nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// ---- Host files that Windows has not ------------------------------------------------------

using HostFiles = FileTest;

// A FIFO under a Windows name: nothing writes to it, so an open that waited would wait forever.
TEST_F(HostFiles, AFifoFailsAtOnce) {
    put("other.pac", "");
    // mkfifo with no writer: an open for reading that waited for one would hang the test rather
    // than fail.
    ASSERT_EQ(mkfifo(host("pipe.pac").c_str(), 0644), 0);
    const DWORD accesses[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    for (DWORD access : accesses) {
        SCOPED_TRACE(access);
        SetLastError(0);
        EXPECT_FALSE(filetest::open("c:\\pipe.pac", access, 7).valid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // OPEN_ALWAYS must neither open the FIFO nor put a new file in its place.
        EXPECT_FALSE(filetest::open("c:\\pipe.pac", access, 7, OPEN_ALWAYS).valid());
    }
    // Streams and copies meet the same refusal, and the failed copy leaves no destination behind.
    EXPECT_EQ(fopen("c:\\pipe.pac", "rb"), nullptr);
    EXPECT_FALSE(CopyFileA("c:\\pipe.pac", "c:\\copy.pac", FALSE));
    EXPECT_FALSE(exists("copy.pac"));
}

TEST_F(HostFiles, ALinkToAFifoFailsAtOnce) {
    put("other.pac", "");
    ASSERT_EQ(mkfifo(host("pipe").c_str(), 0644), 0);
    // The link's own name is a .pac file while its target has no extension, so the FIFO is
    // recognised by what the link points to.
    ASSERT_EQ(symlink(host("pipe").c_str(), host("linked.pac").c_str()), 0);
    EXPECT_FALSE(filetest::open("c:\\linked.pac", GENERIC_READ, 7).valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// ---- Symbolic links ----------------------------------------------------------------------

using Links = FileTest;

// A read-only file outside the machine, and a link to it in the install folder: a change that
// the link cannot keep is refused, one that asks for nothing succeeds, and neither reaches out.
TEST_F(Links, AttributeChangesNeverFollowALinkOut) {
    // outside/ is under the machine root but in no drive; chmod 0444 makes the target read-only on
    // the host.
    machine.writeFile("outside/kept.txt", "not the machine's");
    put("other.txt", "");
    std::string outside = machine.path("outside/kept.txt");
    ASSERT_EQ(chmod(outside.c_str(), 0444), 0);
    ASSERT_EQ(symlink(outside.c_str(), host("linked.txt").c_str()), 0);
    // kept says whether SetFileAttributesA succeeds: only FILE_ATTRIBUTE_NORMAL, which asks for
    // nothing, is accepted; read-only and hidden are attributes the link cannot keep and are
    // refused.
    struct Asked {
        DWORD attributes;
        bool kept;
    } asked[] = {{FILE_ATTRIBUTE_NORMAL, true},
                 {FILE_ATTRIBUTE_READONLY, false},
                 {FILE_ATTRIBUTE_HIDDEN, false}};
    for (const Asked& row : asked) {
        SCOPED_TRACE(row.attributes);
        SetLastError(0);
        EXPECT_EQ(SetFileAttributesA("c:\\linked.txt", row.attributes), row.kept ? TRUE : FALSE);
        if (!row.kept) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        // Whatever was asked, the link still reports only FILE_ATTRIBUTE_REPARSE_POINT: nothing
        // was recorded for it, and the read-only target is not what is described.
        EXPECT_EQ(GetFileAttributesA("c:\\linked.txt"),
                  static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    }
    struct stat info;
    // Checked on the target path itself: its mode is still 0444 and its content unchanged, so no
    // call made it writable on the way.
    ASSERT_EQ(stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(machine.readFile("outside/kept.txt"), "not the machine's");
}

// Each row: what a link in c:\ points to. Attributes, searches, deletions and renames see the
// link itself, as Windows' do: a file's link is deleted and replaced whatever its target, a
// folder's link is removed as a folder, and what they point to stays as it was.
TEST_F(Links, AreJudgedAndChangedThemselves) {
    struct Row {
        const char* name;
        const char* target;  // in the machine root
        bool folder;
    } rows[] = {
        {"a read-only file", "outside/kept.pac", false},
        {"a missing file", "outside/gone.pac", false},
        {"a folder with a file in it", "outside/folder", true},
    };
    machine.writeFile("outside/kept.pac", "kept content");
    machine.writeFile("outside/folder/inside.pac", "inside");
    put("other.pac", "");
    ASSERT_EQ(chmod(machine.path("outside/kept.pac").c_str(), 0444), 0);
    const std::string link = host("linked.pac");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = machine.path(row.target);
        // symlink fails when anything is already at the path, so whatever an earlier step left
        // there is unlinked first.
        auto makeLink = [&] {
            unlink(link.c_str());
            return symlink(target.c_str(), link.c_str()) == 0;
        };
        // readlink succeeds only on a link and does not end its result with a NUL, so the returned
        // length bounds the string; a path that became a plain file gives -1 and false.
        auto isLinkToTarget = [&](const std::string& path) {
            char read[4096];
            ssize_t length = readlink(path.c_str(), read, sizeof read);
            return length > 0 && std::string(read, static_cast<size_t>(length)) == target;
        };
        // A folder's link also carries FILE_ATTRIBUTE_DIRECTORY; the link to gone.pac still
        // reports itself although nothing is at its target.
        const DWORD attributes =
            FILE_ATTRIBUTE_REPARSE_POINT | (row.folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
        ASSERT_TRUE(makeLink());

        EXPECT_EQ(GetFileAttributesA("c:\\linked.pac"), attributes);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA("c:\\linked.pac", &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(found.dwFileAttributes, attributes);
        EXPECT_STREQ(found.cFileName, "linked.pac");
        // Size 0 is the link's own; its target kept.pac holds 12 bytes.
        EXPECT_EQ(found.nFileSizeLow, 0u);
        FindClose(search);
        EXPECT_TRUE(SetFileAttributesA("c:\\linked.pac", FILE_ATTRIBUTE_NORMAL));

        // A rename moves the link itself with its target text unchanged, and the link is moved
        // back for the steps that follow.
        EXPECT_TRUE(MoveFileExA("c:\\linked.pac", "c:\\moved.pac", 0));
        EXPECT_TRUE(isLinkToTarget(host("moved.pac")));
        EXPECT_TRUE(MoveFileExA("c:\\moved.pac", "c:\\linked.pac", 0));

        SetLastError(0);
        // Each kind of link is removed only by its own call: DeleteFileA refuses a folder's link
        // with ERROR_ACCESS_DENIED, RemoveDirectoryA refuses a file's link with ERROR_DIRECTORY,
        // and the refused call leaves the link in place.
        if (row.folder) {
            EXPECT_FALSE(DeleteFileA("c:\\linked.pac"));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
            EXPECT_TRUE(isLinkToTarget(link));
            EXPECT_TRUE(RemoveDirectoryA("c:\\linked.pac"));
        } else {
            EXPECT_FALSE(RemoveDirectoryA("c:\\linked.pac"));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
            EXPECT_TRUE(isLinkToTarget(link));
            EXPECT_TRUE(DeleteFileA("c:\\linked.pac"));
        }
        EXPECT_FALSE(exists("linked.pac"));

        // A replacing move onto the link: a folder's link refuses it and stays, while a file's
        // link, even a dangling one, is replaced by the plain file new.pac and its content.
        ASSERT_TRUE(makeLink());
        put("new.pac", "new content");
        SetLastError(0);
        EXPECT_EQ(MoveFileExA("c:\\new.pac", "c:\\linked.pac", MOVEFILE_REPLACE_EXISTING),
                  row.folder ? FALSE : TRUE);
        if (row.folder) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
            EXPECT_TRUE(isLinkToTarget(link));
        } else {
            EXPECT_EQ(GetFileAttributesA("c:\\linked.pac"),
                      static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
            EXPECT_EQ(content("linked.pac"), "new content");
        }
        // Cleared so the next row starts with neither name; after a successful replace c:\new.pac
        // is already gone and that deletion simply fails.
        unlink(link.c_str());
        DeleteFileA("c:\\new.pac");
    }
    // No step reached a target: kept.pac is still read-only with its content, the folder keeps its
    // file, and lstat, which also sees a link, finds nothing at gone.pac.
    struct stat info;
    ASSERT_EQ(stat(machine.path("outside/kept.pac").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(machine.readFile("outside/kept.pac"), "kept content");
    EXPECT_EQ(machine.readFile("outside/folder/inside.pac"), "inside");
    EXPECT_NE(lstat(machine.path("outside/gone.pac").c_str(), &info), 0);
}

// ---- Named mutexes ------------------------------------------------------------------------

using Mutexes = FileTest;

// Shared by several tests across the processes of one machine; each test that takes it lets go
// before it ends, and ANameIsTakenWhileAHandleLives expects it free at its start.
const char kName[] = "ヴェルモラント　セットアップ.instance";

// What CreateMutexA leaves as the last error in a new process of the same machine: 0 for a new
// name, ERROR_ALREADY_EXISTS for a taken one, or 999 when the call failed.
int lastErrorInAnotherProgram(const char* name) {
    // The child is another process of the same machine, and its exit code carries the result back:
    // 99 for a failed call, 1 for ERROR_ALREADY_EXISTS, 0 for any other last error.
    pid_t child = fork();
    if (child == 0) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        // _exit leaves the child without running exit handlers or flushing stdio buffers copied
        // from the parent.
        _exit(!mutex ? 99 : GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Any other end, such as exit 99 or a death by signal (code -1), maps to 999.
    return code == 1 ? static_cast<int>(ERROR_ALREADY_EXISTS) : code == 0 ? 0 : 999;
}

TEST_F(Mutexes, ANameIsTakenWhileAHandleLives) {
    // The steps go in order: free, taken once the first handle exists, still taken by the second
    // after the first closes, free only when the last handle closes, and a closed handle cannot be
    // closed again.
    EXPECT_EQ(lastErrorInAnotherProgram(kName), 0);
    HANDLE first = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(lastErrorInAnotherProgram(kName), static_cast<int>(ERROR_ALREADY_EXISTS));
    // A second create in the same process returns a handle to the same name and reports
    // ERROR_ALREADY_EXISTS.
    HANDLE second = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(CloseHandle(first));
    EXPECT_EQ(lastErrorInAnotherProgram(kName), static_cast<int>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(CloseHandle(second));
    EXPECT_EQ(lastErrorInAnotherProgram(kName), 0);
    EXPECT_FALSE(CloseHandle(second));
}

// Names match byte for byte: another case, an escaped dot or a slash in place of the dot each name
// another mutex.
TEST_F(Mutexes, NamesDifferByEveryByte) {
    HANDLE held = CreateMutexA(nullptr, FALSE, "game.instance");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(lastErrorInAnotherProgram("GAME.instance"), 0);
    EXPECT_EQ(lastErrorInAnotherProgram("game%2Einstance"), 0);
    EXPECT_EQ(lastErrorInAnotherProgram("game/instance"), 0);
    EXPECT_EQ(lastErrorInAnotherProgram("game.instance"), static_cast<int>(ERROR_ALREADY_EXISTS));
    CloseHandle(held);
}

// A program killed while it holds the name lets go of it at once.
TEST_F(Mutexes, AKilledHolderLetsGo) {
    int ready[2];
    // The pipe makes the parent wait until the holder has tried to create the mutex, so the check
    // below cannot run before the name is taken; 'n', or no byte at all, shows the holder could
    // not take it.
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, kName);
        char byte = mutex ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        // pause keeps the holder alive, with its handle open, until the SIGKILL.
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(lastErrorInAnotherProgram(kName), static_cast<int>(ERROR_ALREADY_EXISTS));
    // SIGKILL gives the holder no chance to close its handle; waitpid reaps it before the name is
    // checked again.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(lastErrorInAnotherProgram(kName), 0);
}

TEST_F(Mutexes, OnlyTheOwnerReleases) {
    HANDLE owned = CreateMutexA(nullptr, TRUE, "owned");
    ASSERT_NE(owned, nullptr);
    HANDLE again = CreateMutexA(nullptr, TRUE, "owned");  // exists: no ownership
    ASSERT_NE(again, nullptr);
    SetLastError(0);
    // A handle without ownership cannot release, even though this process owns the mutex; the
    // owner releases once, and a second release fails because it no longer owns it.
    EXPECT_FALSE(ReleaseMutex(again));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(owned));
    EXPECT_FALSE(ReleaseMutex(owned));
    CloseHandle(again);
    CloseHandle(owned);
}

TEST_F(Mutexes, FailAsTheSettingsSay) {
    // A fail line that names the call but gives no result makes it return null with
    // ERROR_ACCESS_DENIED.
    machine.writeFile("settings", "fail CreateMutexA\n");
    SetLastError(0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
