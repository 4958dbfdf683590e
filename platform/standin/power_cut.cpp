// The journal of what has not reached the disk, and the power cut that plays it back.
#include "platform/standin/power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/standin/files.h"
#include "platform/standin/machine.h"

namespace standin {
namespace {

constexpr size_t kBlockSize = 4096;

// What a file's attributes and times were before a change of them.
struct Metadata {
    mode_t mode = 0;
    DWORD kept = 0;
    timespec accessed{}, written{};
};

// One unflushed change of a name or of a file's attributes and times.
struct Change {
    enum Kind { Created, CreatedFolder, Deleted, Renamed, Attributes } kind = Created;
    std::string path;   // the name made, deleted, renamed to or changed
    std::string from;   // Renamed: the old name
    std::string aside;  // Deleted: where it waits; Renamed: the replaced file, if there was one
    Metadata before;    // Attributes
    // The folders whose flush it waits for (two for a rename between folders); durable when none.
    std::vector<std::string> pending;
};

// A file whose data changed since its last flush: its content then, and a descriptor that
// follows it through renames.
struct Dirty {
    std::string durable;
    UniqueFd follow;
};

struct Journal {
    std::recursive_mutex lock;
    std::atomic<bool> on{false};
    bool cutAtExit = false;
    uint64_t exitSeed = 0;
    std::string asideFolder;
    uint64_t asideCount = 0;
    std::vector<Change> changes;
    std::map<std::pair<dev_t, ino_t>, Dirty> dirty;
};

Journal& journal() {
    static Journal* all = new Journal;
    return *all;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The current name of an open file; empty when it has none any more.
std::string nameOf(int fd) {
    char target[4096];
    ssize_t length = readlink(procPath(fd).c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    std::string name(target, static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() &&
        name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0) {
        return {};
    }
    return name;
}

bool readAll(int fd, std::string& content) {
    content.clear();
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        content.append(buffer, static_cast<size_t>(got));
    }
}

void track(Journal& all, int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    auto [entry, added] = all.dirty.try_emplace({info.st_dev, info.st_ino});
    if (!added) return;
    Dirty& dirty = entry->second;
    dirty.follow.reset(open(procPath(fd).c_str(), O_RDONLY | O_CLOEXEC));
    if (!dirty.follow.valid() || !readAll(dirty.follow.get(), dirty.durable)) {
        reportProblem("cannot journal the content of " + nameOf(fd));
        all.dirty.erase(entry);
    }
}

std::string nextAside(Journal& all) {
    // Looked up each time: the machine root may have moved (WINDOWS_ROOT) since the last one.
    all.asideFolder = machinePath("powercut-aside." + std::to_string(getpid()));
    mkdir(all.asideFolder.c_str(), 0700);
    return all.asideFolder + "/" + std::to_string(++all.asideCount);
}

void removeAside(Journal& all) {
    if (all.asideFolder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(all.asideFolder, ignored);
    all.asideFolder.clear();
}

bool folderIsEmpty(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return false;
    bool empty = true;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") empty = false;
    }
    closedir(folder);
    return empty;
}

void addChange(Journal& all, Change change) {
    change.pending.push_back(folderOf(change.path));
    if (!change.from.empty() && folderOf(change.from) != change.pending[0]) {
        change.pending.push_back(folderOf(change.from));
    }
    all.changes.push_back(std::move(change));
}

bool readMetadata(const std::string& path, Metadata& metadata) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return false;
    metadata.mode = info.st_mode & 07777;
    metadata.kept = keptAttributes(-1, path);
    metadata.accessed = info.st_atim;
    metadata.written = info.st_mtim;
    return true;
}

void restoreMetadata(const std::string& path, const Metadata& metadata) {
    chmod(path.c_str(), metadata.mode | S_IWUSR);
    setKeptAttributes(-1, path, metadata.kept);
    timespec times[2] = {metadata.accessed, metadata.written};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    chmod(path.c_str(), metadata.mode);
}

// ---- The state after the cut.

struct Chooser {
    uint64_t seed;
    std::mt19937_64 random;
    explicit Chooser(uint64_t s) : seed(s), random(s) {}

    // How many of n things survive.
    size_t kept(size_t n) {
        if (seed == kPowerCutWorst) return 0;
        if (seed == kPowerCutBest) return n;
        return std::uniform_int_distribution<size_t>(0, n)(random);
    }
    bool newBlockSurvives() {
        if (seed == kPowerCutWorst) return false;
        if (seed == kPowerCutBest) return true;
        return random() & 1;
    }
};

// The file's data as the disk may hold it: a size between the flushed and the last, and each
// block the old one or the new one; what neither had is zeros.
std::string crashContent(const std::string& durable, const std::string& last, Chooser& chooser) {
    size_t low = std::min(durable.size(), last.size());
    size_t high = std::max(durable.size(), last.size());
    size_t size = chooser.kept(high - low);
    size = last.size() >= durable.size() ? low + size : high - size;
    std::string content(size, '\0');
    for (size_t at = 0; at < size; at += kBlockSize) {
        size_t end = std::min(size, at + kBlockSize);
        const std::string& from = chooser.newBlockSurvives() ? last : durable;
        if (at < from.size()) {
            size_t until = std::min(end, from.size());
            content.replace(at, until - at, from, at, until - at);
        }
    }
    return content;
}

void rewriteContent(const Dirty& entry, Chooser& chooser) {
    std::string path = nameOf(entry.follow.get());
    std::string last;
    if (path.empty() || lseek(entry.follow.get(), 0, SEEK_SET) != 0 ||
        !readAll(entry.follow.get(), last)) {
        return;
    }
    std::string content = crashContent(entry.durable, last, chooser);
    if (content == last) return;
    struct stat info;
    if (fstat(entry.follow.get(), &info) != 0) return;
    chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    UniqueFd file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    bool written =
        file.valid() && ftruncate(file.get(), 0) == 0 &&
        write(file.get(), content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (written) {
        timespec times[2] = {info.st_atim, info.st_mtim};
        futimens(file.get(), times);
    }
    chmod(path.c_str(), info.st_mode & 07777);
    if (!written) reportProblem("cannot play the power cut on " + path);
}

void undo(const Change& change) {
    std::error_code ignored;
    switch (change.kind) {
        case Change::Created: unlink(change.path.c_str()); break;
        case Change::CreatedFolder: std::filesystem::remove_all(change.path, ignored); break;
        case Change::Deleted: rename(change.aside.c_str(), change.path.c_str()); break;
        case Change::Renamed:
            rename(change.path.c_str(), change.from.c_str());
            if (!change.aside.empty()) rename(change.aside.c_str(), change.path.c_str());
            break;
        case Change::Attributes: restoreMetadata(change.path, change.before); break;
    }
}

// Which unflushed changes survive: each folder keeps a prefix of its own, and a rename between
// two folders survives only where both keep it, which may shorten the other's prefix.
std::vector<bool> survivingChanges(const std::vector<Change>& changes, Chooser& chooser) {
    std::map<std::string, std::vector<size_t>> byFolder;
    for (size_t i = 0; i < changes.size(); ++i) {
        for (const std::string& folder : changes[i].pending) byFolder[folder].push_back(i);
    }
    std::map<std::string, size_t> keep;
    for (const auto& [folder, indices] : byFolder) keep[folder] = chooser.kept(indices.size());
    auto position = [&](const std::string& folder, size_t index) {
        const std::vector<size_t>& indices = byFolder[folder];
        return static_cast<size_t>(std::find(indices.begin(), indices.end(), index) -
                                   indices.begin());
    };
    std::vector<bool> survives(changes.size(), true);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < changes.size(); ++i) {
            bool kept = true;
            for (const std::string& folder : changes[i].pending) {
                kept = kept && position(folder, i) < keep[folder];
            }
            survives[i] = kept;
            if (kept) continue;
            for (const std::string& folder : changes[i].pending) {
                size_t at = position(folder, i);
                if (keep[folder] > at) {
                    keep[folder] = at;
                    changed = true;
                }
            }
        }
    }
    return survives;
}

void cutAtExit() {
    Journal& all = journal();
    std::lock_guard<std::recursive_mutex> hold(all.lock);
    if (all.cutAtExit) {
        playPowerCut(all.exitSeed);
    } else {
        removeAside(all);
    }
}

}  // namespace

void startJournaling(bool atExit, uint64_t seed) {
    Journal& all = journal();
    std::lock_guard<std::recursive_mutex> hold(all.lock);
    all.cutAtExit = atExit;
    all.exitSeed = seed;
    if (!all.on.exchange(true)) atexit(cutAtExit);
}

bool journaling() { return journal().on.load(std::memory_order_relaxed); }

std::unique_lock<std::recursive_mutex> holdJournal() {
    Journal& all = journal();
    if (!journaling()) return {};
    return std::unique_lock<std::recursive_mutex>(all.lock);
}

void journalContent(int fd) {
    if (!journaling()) return;
    int flags = fcntl(fd, F_GETFL);
    // A write-through handle's data is on the disk when its write returns.
    if (flags < 0 || (flags & O_DSYNC)) return;
    track(journal(), fd);
}

void journalContentOfPath(const std::string& hostPath) {
    if (!journaling()) return;
    UniqueFd file(open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.valid()) track(journal(), file.get());
}

void journalMetadata(const std::string& hostPath) {
    if (!journaling()) return;
    Change change;
    change.kind = Change::Attributes;
    change.path = hostPath;
    if (readMetadata(hostPath, change.before)) addChange(journal(), std::move(change));
}

void journalCreated(const std::string& hostPath, bool folder) {
    if (!journaling()) return;
    Change change;
    change.kind = folder ? Change::CreatedFolder : Change::Created;
    change.path = hostPath;
    addChange(journal(), std::move(change));
}

int journaledDelete(const std::string& hostPath, bool folder) {
    if (!journaling()) return folder ? rmdir(hostPath.c_str()) : unlink(hostPath.c_str());
    if (folder && !folderIsEmpty(hostPath)) {
        errno = ENOTEMPTY;
        return -1;
    }
    Journal& all = journal();
    Change change;
    change.kind = Change::Deleted;
    change.path = hostPath;
    change.aside = nextAside(all);
    if (rename(hostPath.c_str(), change.aside.c_str()) != 0) return -1;
    addChange(all, std::move(change));
    return 0;
}

int journaledRename(const std::string& from, const std::string& to) {
    if (!journaling()) return rename(from.c_str(), to.c_str());
    Journal& all = journal();
    Change change;
    change.kind = Change::Renamed;
    change.path = to;
    change.from = from;
    struct stat source, target;
    bool replaces = stat(to.c_str(), &target) == 0 && stat(from.c_str(), &source) == 0 &&
                    (source.st_dev != target.st_dev || source.st_ino != target.st_ino);
    if (replaces) {
        change.aside = nextAside(all);
        if (link(to.c_str(), change.aside.c_str()) != 0) return -1;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        int reason = errno;
        if (replaces) unlink(change.aside.c_str());
        errno = reason;
        return -1;
    }
    addChange(all, std::move(change));
    return 0;
}

void journalFileFlushed(int fd) {
    if (!journaling()) return;
    Journal& all = journal();
    struct stat info;
    if (fstat(fd, &info) == 0) all.dirty.erase({info.st_dev, info.st_ino});
    std::string name = nameOf(fd);
    for (Change& change : all.changes) {
        if (change.kind == Change::Attributes && change.path == name) change.pending.clear();
    }
}

void journalFolderFlushed(const std::string& folderHostPath) {
    if (!journaling()) return;
    std::string folder = folderHostPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (Change& change : journal().changes) {
        auto& pending = change.pending;
        pending.erase(std::remove(pending.begin(), pending.end(), folder), pending.end());
    }
}

void playPowerCut(uint64_t seed) {
    Journal& all = journal();
    std::lock_guard<std::recursive_mutex> hold(all.lock);
    Chooser chooser(seed);
    // The data first, while every file still has the name it has now.
    for (const auto& entry : all.dirty) rewriteContent(entry.second, chooser);
    std::vector<Change> unflushed;
    for (const Change& change : all.changes) {
        if (!change.pending.empty()) unflushed.push_back(change);
    }
    std::vector<bool> survives = survivingChanges(unflushed, chooser);
    for (size_t i = unflushed.size(); i-- > 0;) {
        if (!survives[i]) undo(unflushed[i]);
    }
    removeAside(all);
    all.changes.clear();
    all.dirty.clear();
}

}  // namespace standin
