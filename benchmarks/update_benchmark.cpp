// The update's throughput against copies of the same files on the same disk, and its peak
// memory, for update folders of two sizes (the memory must not grow with the files).
//
//   update_benchmark [megabytes] [rounds]   (default 1024 and 5; a first run uses a quarter of it)
//
// The update is measured as it is and as it was before its box waited for the disk ("before": the
// engine's copy of each file with the times set after the replace, and no folder flush), against
// the limit of its promise, "durable": each file copied inside the kernel (copy_file_range) into a
// temporary file, given the source's times, flushed and renamed over the old one, the folder
// flushed once at the end.
//
// cp -p copies inside the kernel (copy_file_range) and leaves its data to be written later; the
// update's block copy moves every byte through its 64 KiB buffer, and each file reaches the disk
// before it replaces the installed one. So a read/write copy with the same block (dd bs=64K), cp -p
// followed by sync, and the copy that makes the update's promise, rsync --fsync (a temporary file
// flushed and renamed per file), are measured too; the last where rsync is installed. With the page
// cache warm the copies are bound by memory; run as root, the cold rows drop the cache before each
// run, so that they are bound by the disk as an update from a disc is.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/file_copy.h"
#include "engine/setup_engine.h"
#include "front/config.h"
#include "platform/owners.h"
#include "platform/standin/test_machine.h"

namespace {

double now() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

void writeFile(const std::string& path, uint64_t bytes, unsigned pattern) {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + pattern);
    FILE* file = fopen(path.c_str(), "wb");
    for (uint64_t written = 0; written < bytes; written += block.size()) {
        fwrite(block.data(), 1, std::min<uint64_t>(block.size(), bytes - written), file);
    }
    fclose(file);
}

// Runs the action in a child process: seconds taken and the child's peak resident memory in KiB.
template <typename Action>
std::pair<double, long> measureInChild(Action action) {
    double start = now();
    pid_t child = fork();
    if (child == 0) _exit(action() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    double seconds = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "the measured run failed\n");
        exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// The update's promise at its cheapest, per file: the source copied inside the kernel into a
// temporary file beside the old one, given the source's times and flushed, then renamed over the
// old one; the folder's names flushed once after the last.
bool copyDurably(const std::string& from, const std::string& to,
                 const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string temporary = to + "/" + name + kTemporarySuffix;
        int source = open((from + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        int copy = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        struct stat info;
        bool copied = source >= 0 && copy >= 0 && fstat(source, &info) == 0;
        for (off_t left = copied ? info.st_size : 0; left > 0;) {
            ssize_t moved =
                copy_file_range(source, nullptr, copy, nullptr, static_cast<size_t>(left), 0);
            copied = moved > 0;
            left = copied ? left - moved : 0;
        }
        if (copied) {
            timespec times[2] = {info.st_atim, info.st_mtim};
            copied = futimens(copy, times) == 0 && fsync(copy) == 0;
        }
        if (source >= 0) close(source);
        if (copy >= 0) copied = close(copy) == 0 && copied;
        if (!copied || rename(temporary.c_str(), (to + "/" + name).c_str()) != 0) return false;
    }
    int folder = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool flushed = folder >= 0 && fsync(folder) == 0;
    if (folder >= 0) close(folder);
    return flushed;
}

// The update as it was before its box waited for the disk: each listed file copied by the
// engine with times of its own, the source's times set on it after the replace, and no folder
// flushed at the end.
bool updateAsBefore() {
    setupEngine.deleteTemporaryFiles(setupEngine.installDir);
    for (const char* const* name = installList(); *name; ++name) {
        std::string source = std::string("c:\\Game\\VELMORANT\\") + *name;
        std::string destination = std::string("c:\\Installed\\") + *name;
        SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!setupEngine.copyFile(destination.c_str(), source.c_str())) return false;
        FileHandle from(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        FileHandle to(CreateFileA(destination.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        FILETIME created, accessed, written;
        if (!GetFileTime(from.get(), &created, &accessed, &written) ||
            !SetFileTime(to.get(), &created, &accessed, &written)) {
            return false;
        }
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void run(uint64_t totalMegabytes, int rounds) {
    standin::TestMachine machine;
    std::string game = machine.path("drive_c/Game");
    std::string update = game + "/VELMORANT";
    std::string installed = machine.path("drive_c/Installed");
    std::string copies = machine.path("drive_c/Copies");
    for (const std::string& folder : {update, installed, copies})
        std::filesystem::create_directories(folder);

    // The update folder: every listed name of the install list, sharing the total.
    std::vector<std::string> names;
    for (const char* const* name = installList(); *name; ++name) names.push_back(*name);
    uint64_t each = (totalMegabytes << 20) / names.size();
    for (size_t i = 0; i < names.size(); ++i) {
        writeFile(update + "/" + names[i], each, static_cast<unsigned>(i));
        writeFile(installed + "/" + names[i], 4096, static_cast<unsigned>(i + 100));
    }
    // Both runs read the sources from the page cache.
    if (system(("cat " + update + "/* > /dev/null").c_str()) != 0) {
        fprintf(stderr, "the update folder could not be read\n");
        exit(1);
    }

    standin::setModulePath(game + "/update.exe");
    standin::setMessageBoxAnswerer(
        [](HWND, const std::string&, const std::string&, UINT) { return 1; });
    auto startEngine = [] {
        setupEngine.initialise(installList(), updateFiles, volumeLabels, nullptr, nullptr,
                               makerName, productTitle, productFolder, registryKey,
                               requiredMegabytesSetting);
        strcpy(setupEngine.installDir, "c:\\Installed");
    };
    auto updateRun = [&] {
        startEngine();
        setupEngine.runUpdate();
        return true;
    };
    // The peers over the same files: the update as it was, into the same folder, and the rest
    // into a folder of their own. rsync would skip the files the round before left there
    // unchanged, so it is told to copy them all again.
    struct Peer {
        const char* name;
        std::function<bool()> action;
        std::vector<double> seconds;
    };
    auto shell = [](const std::string& command) {
        return [command] { return system(command.c_str()) == 0; };
    };
    std::string copy = "cp -p " + update + "/* " + copies + "/";
    std::vector<Peer> peers = {
        {"before",
         [&] {
             startEngine();
             return updateAsBefore();
         },
         {}},
        {"durable", [&] { return copyDurably(update, copies, names); }, {}},
        {"cp -p", shell(copy), {}},
        {"dd bs=64K",
         shell("for f in " + update + "/*; do dd status=none bs=64K if=\"$f\" of=" + copies +
               "/\"$(basename \"$f\")\" || exit 1; done"),
         {}},
        {"cp -p + sync", shell(copy + " && sync"), {}},
    };
    if (system("rsync --version > /dev/null 2>&1") == 0) {
        peers.push_back({"rsync --fsync",
                         shell("rsync -a --ignore-times --fsync " + update + "/ " + copies + "/"),
                         {}});
    }
    bool cold = access("/proc/sys/vm/drop_caches", W_OK) == 0;
    for (bool dropCache : {false, true}) {
        if (dropCache && !cold) break;
        auto settle = [&] {
            sync();
            if (dropCache && system("echo 3 > /proc/sys/vm/drop_caches") != 0) {
                fprintf(stderr, "the page cache could not be dropped\n");
                exit(1);
            }
        };
        // Taken in turns, each starting with no dirty pages left by the one before; the median of
        // the rounds, since other work on the machine slows some of them.
        std::vector<double> updateSeconds;
        long updateKilobytes = 0;
        for (Peer& peer : peers) peer.seconds.clear();
        for (int round = 0; round < rounds; ++round) {
            settle();
            auto [seconds, kilobytes] = measureInChild(updateRun);
            updateSeconds.push_back(seconds);
            updateKilobytes = std::max(updateKilobytes, kilobytes);
            for (Peer& peer : peers) {
                settle();
                peer.seconds.push_back(measureInChild(peer.action).first);
            }
        }
        double megabytes = static_cast<double>(each * names.size()) / (1 << 20);
        double updateMedian = median(updateSeconds);
        printf(
            "%5.0f MiB, %zu files, %s cache: update %5.2f s (%4.0f MiB/s, peak %ld KiB); update's "
            "speed against",
            megabytes, names.size(), dropCache ? "cold" : "warm", updateMedian,
            megabytes / updateMedian, updateKilobytes);
        for (const Peer& peer : peers) {
            double peerMedian = median(peer.seconds);
            printf("%s %s %.2f (%.2f s)", &peer == &peers.front() ? "" : ",", peer.name,
                   peerMedian / updateMedian, peerMedian);
        }
        printf("\n");
        fflush(stdout);
    }
    standin::setMessageBoxAnswerer(nullptr);
    standin::setModulePath("");
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t megabytes = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (rounds < 1) rounds = 1;
    run(megabytes / 4, rounds);
    run(megabytes, rounds);
    return 0;
}
