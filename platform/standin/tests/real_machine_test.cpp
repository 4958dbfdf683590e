// What the stand-in plays as a real machine does: a CD-ROM that takes no write, host files that
// are no Windows files, symbolic links that attribute changes never follow, free space, and named
// mutexes across programs.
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
    Disc() {
        machine.writeFile("drives", "c: fixed \"\" drive_c\ne: cdrom DISC disc\n");
        machine.writeFile("disc/GAME/game.pac", "disc content");
        machine.writeFile("disc/GAME/other.pac", "other");
        put("source.pac", "from c");
    }
    std::string onDisc(const char* name) const {
        return machine.readFile(std::string("disc/") + name);
    }
};

struct DiscChange {
    const char* what;
    std::function<bool()> change;
};

TEST_F(Disc, TakesNoChangeOfAnyKind) {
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
    ASSERT_EQ(mkdir(machine.path("disc/EMPTY").c_str(), 0755), 0);
    for (const DiscChange& change : changes) {
        SCOPED_TRACE(change.what);
        SetLastError(0);
        EXPECT_FALSE(change.change());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(onDisc("GAME/game.pac"), "disc content");
    EXPECT_EQ(onDisc("GAME/other.pac"), "other");
    struct stat info;
    EXPECT_NE(stat(machine.path("disc/GAME/new.pac").c_str(), &info), 0);
    EXPECT_NE(stat(machine.path("disc/NEW").c_str(), &info), 0);
    EXPECT_EQ(stat(machine.path("disc/EMPTY").c_str(), &info), 0);
    EXPECT_EQ(machine.readFile("drive_c/source.pac"), "from c");
    EXPECT_EQ(GetFileAttributesA("e:\\GAME\\game.pac"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST_F(Disc, IsReadAsAnyDrive) {
    FileHandle file = filetest::open("e:\\GAME\\game.pac", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(file.valid());
    char buffer[32] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "disc content");
    EXPECT_TRUE(filetest::open("e:\\GAME\\game.pac", GENERIC_READ, 7, OPEN_ALWAYS).valid());
    EXPECT_TRUE(CopyFileA("e:\\GAME\\game.pac", "c:\\copy.pac", TRUE));
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA("e:\\GAME", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(Disc, HasNoFreeSpaceWhateverTheSettingsSay) {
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
    ASSERT_EQ(mkfifo(host("pipe.pac").c_str(), 0644), 0);
    const DWORD accesses[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    for (DWORD access : accesses) {
        SCOPED_TRACE(access);
        SetLastError(0);
        EXPECT_FALSE(filetest::open("c:\\pipe.pac", access, 7).valid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(filetest::open("c:\\pipe.pac", access, 7, OPEN_ALWAYS).valid());
    }
    EXPECT_EQ(fopen("c:\\pipe.pac", "rb"), nullptr);
    EXPECT_FALSE(CopyFileA("c:\\pipe.pac", "c:\\copy.pac", FALSE));
    EXPECT_FALSE(exists("copy.pac"));
}

TEST_F(HostFiles, ALinkToAFifoFailsAtOnce) {
    put("other.pac", "");
    ASSERT_EQ(mkfifo(host("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink(host("pipe").c_str(), host("linked.pac").c_str()), 0);
    EXPECT_FALSE(filetest::open("c:\\linked.pac", GENERIC_READ, 7).valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A read-only file outside the machine, and a link to it in the install folder.
TEST_F(HostFiles, AttributeChangesNeverFollowALinkOut) {
    machine.writeFile("outside/kept.txt", "not the machine's");
    put("other.txt", "");
    std::string outside = machine.path("outside/kept.txt");
    ASSERT_EQ(chmod(outside.c_str(), 0444), 0);
    ASSERT_EQ(symlink(outside.c_str(), host("linked.txt").c_str()), 0);
    const DWORD asked[] = {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN};
    for (DWORD attributes : asked) {
        SCOPED_TRACE(attributes);
        SetLastError(0);
        EXPECT_FALSE(SetFileAttributesA("c:\\linked.txt", attributes));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    struct stat info;
    ASSERT_EQ(stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(machine.readFile("outside/kept.txt"), "not the machine's");
}

// ---- Named mutexes ------------------------------------------------------------------------

using Mutexes = FileTest;

const char kName[] = "ヴェルモラント　セットアップ.instance";

// What CreateMutexA leaves as the last error in a new process of the same machine: 0 for a new
// name, ERROR_ALREADY_EXISTS for a taken one, or 999 when the call failed.
int lastErrorInAnotherProgram(const char* name) {
    pid_t child = fork();
    if (child == 0) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        _exit(!mutex ? 99 : GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code == 1 ? static_cast<int>(ERROR_ALREADY_EXISTS) : code == 0 ? 0 : 999;
}

TEST_F(Mutexes, ANameIsTakenWhileAHandleLives) {
    EXPECT_EQ(lastErrorInAnotherProgram(kName), 0);
    HANDLE first = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(lastErrorInAnotherProgram(kName), static_cast<int>(ERROR_ALREADY_EXISTS));
    HANDLE second = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(CloseHandle(first));
    EXPECT_EQ(lastErrorInAnotherProgram(kName), static_cast<int>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(CloseHandle(second));
    EXPECT_EQ(lastErrorInAnotherProgram(kName), 0);
    EXPECT_FALSE(CloseHandle(second));
}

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
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, kName);
        char byte = mutex ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(lastErrorInAnotherProgram(kName), static_cast<int>(ERROR_ALREADY_EXISTS));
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
    EXPECT_FALSE(ReleaseMutex(again));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(owned));
    EXPECT_FALSE(ReleaseMutex(owned));
    CloseHandle(again);
    CloseHandle(owned);
}

TEST_F(Mutexes, FailAsTheSettingsSay) {
    machine.writeFile("settings", "fail CreateMutexA\n");
    SetLastError(0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
