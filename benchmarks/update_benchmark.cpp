// The update's throughput against copies of the same files on the same disk, and its peak
// memory, for update folders of two sizes (the memory must not grow with the files).
//
//   update_benchmark [megabytes] [rounds]   (default 1024 and 5; a first run uses a quarter of it)
//
// cp -p copies inside the kernel (copy_file_range) and leaves its data to be written later; the
// update's block copy moves every byte through its 64 KiB buffer, and each file reaches the disk
// before it replaces the installed one. So a read/write copy with the same block (dd bs=64K), cp -p
// followed by sync, and the copy that makes the update's promise, rsync --fsync (a temporary file
// flushed and renamed per file), are measured too; the last where rsync is installed. With the page
// cache warm the copies are bound by memory; run as root, the cold rows drop the cache before each
// run, so that they are bound by the disk as an update from a disc is.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/setup_engine.h"
#include "front/config.h"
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
    auto updateRun = [] {
        setupEngine.initialise(installList(), updateFiles, volumeLabels, nullptr, nullptr,
                               makerName, productTitle, productFolder, registryKey,
                               requiredMegabytesSetting);
        strcpy(setupEngine.installDir, "c:\\Installed");
        setupEngine.runUpdate();
        return true;
    };
    // The peers, each a shell command over the same files into the same folder. rsync would skip
    // the files the round before left there unchanged, so it is told to copy them all again.
    struct Peer {
        const char* name;
        std::string command;
        std::vector<double> seconds;
    };
    std::string copy = "cp -p " + update + "/* " + copies + "/";
    std::vector<Peer> peers = {
        {"cp -p", copy, {}},
        {"dd bs=64K",
         "for f in " + update + "/*; do dd status=none bs=64K if=\"$f\" of=" + copies +
             "/\"$(basename \"$f\")\" || exit 1; done",
         {}},
        {"cp -p + sync", copy + " && sync", {}},
    };
    if (system("rsync --version > /dev/null 2>&1") == 0) {
        peers.push_back({"rsync --fsync",
                         "rsync -a --ignore-times --fsync " + update + "/ " + copies + "/",
                         {}});
    }
    auto shell = [](const std::string& command) {
        return [command] { return system(command.c_str()) == 0; };
    };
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
                peer.seconds.push_back(measureInChild(shell(peer.command)).first);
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
