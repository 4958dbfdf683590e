// The journal of what has not reached the disk, and the power cut that plays it back.
#include "platform/standin/power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/standin/files.h"
#include "platform/standin/machine.h"

namespace standin {
namespace {

// The page cache writes a file back by pages; a page that is written may be torn by sectors.
constexpr size_t kBlockSize = 4096;
constexpr size_t kSectorSize = 512;

// What a file's attributes and times were before a change of them.
struct Metadata {
    mode_t mode = 0;
    DWORD kept = 0;
    timespec accessed{}, written{};
};

// The unflushed changes of names and of a file's attributes and times.
struct NameMade {
    std::string path;
    bool folder = false;
};
struct NameDeleted {
    std::string path;
    std::string aside;  // where it waits
};
struct NameMoved {
    std::string from, to;
    std::string replacedAside;  // the file it replaced, kept aside; empty when it replaced none
};
struct MetadataChanged {
    std::string path;
    Metadata before;
    // The file itself, whose flush makes its attributes durable under whatever name it has then.
    std::pair<dev_t, ino_t> file;
};

struct Change {
    std::variant<NameMade, NameDeleted, NameMoved, MetadataChanged> what;
    // The folders whose flush it waits for (two for a move between folders); durable when none.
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
    // One for each machine root the process used (WINDOWS_ROOT may move).
    std::set<std::string> asideFolders;
    uint64_t asideCount = 0;
    std::vector<Change> changes;
    std::map<std::pair<dev_t, ino_t>, Dirty> dirty;
    std::vector<RegistryChange> registry;
};

Journal& journal() {
    static Journal* all = new Journal;
    return *all;
}

void reportCutFault(const std::string& what) {
    reportProblem("the power cut could not be played: " + what);
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool isInside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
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
    std::string folder = machinePath("powercut-aside." + std::to_string(getpid()));
    mkdir(folder.c_str(), 0700);
    all.asideFolders.insert(folder);
    return folder + "/" + std::to_string(++all.asideCount);
}

void removeAside(Journal& all) {
    for (const std::string& folder : all.asideFolders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    all.asideFolders.clear();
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

// The name a change leaves behind: the one it made, deleted, moved to or changed.
const std::string& nameChanged(const Change& change) {
    return std::visit(
        [](const auto& what) -> const std::string& {
            if constexpr (std::is_same_v<std::decay_t<decltype(what)>, NameMoved>) {
                return what.to;
            } else {
                return what.path;
            }
        },
        change.what);
}

void addChange(Journal& all, Change change) {
    change.pending.push_back(folderOf(nameChanged(change)));
    if (const auto* moved = std::get_if<NameMoved>(&change.what)) {
        if (folderOf(moved->from) != change.pending[0])
            change.pending.push_back(folderOf(moved->from));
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

bool restoreMetadata(const std::string& path, const Metadata& metadata) {
    timespec times[2] = {metadata.accessed, metadata.written};
    return chmod(path.c_str(), metadata.mode | S_IWUSR) == 0 &&
           setKeptAttributes(-1, path, metadata.kept) &&
           utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 &&
           chmod(path.c_str(), metadata.mode) == 0;
}

// ---- The state after the cut.

struct Chooser {
    uint64_t seed;
    std::mt19937_64 random;
    explicit Chooser(uint64_t s) : seed(s), random(s) {}

    // How many of n things survive.
    size_t kept(size_t n) {
        if (seed == kPowerCutWorst) return 0;
        if (seed == kPowerCutBest || seed == kPowerCutGarbage) return n;
        return std::uniform_int_distribution<size_t>(0, n)(random);
    }
    bool newBlockSurvives() {
        if (seed == kPowerCutWorst) return false;
        if (seed == kPowerCutBest || seed == kPowerCutGarbage) return true;
        return random() & 1;
    }
    // Whether a sector written since the last flush was torn by the cut; one in four between
    // the named states.
    bool sectorTorn() {
        if (seed == kPowerCutWorst || seed == kPowerCutBest) return false;
        if (seed == kPowerCutGarbage) return true;
        return (random() & 3) == 0;
    }
    void garbage(char* sector, size_t size) {
        for (size_t i = 0; i < size; ++i) sector[i] = static_cast<char>(random() | 1);
    }
};

// Whether the bytes [at, end) differ between two contents, a byte one lacks counting as changed.
bool rangeChanged(const std::string& a, const std::string& b, size_t at, size_t end) {
    if (end > a.size() || end > b.size()) return true;
    return a.compare(at, end - at, b, at, end - at) != 0;
}

// The file's data as the disk may hold it: a size between the flushed and the last, each block
// the old one or the new one (what neither had reads as zeros), and each sector written since the
// flush perhaps torn into garbage. A sector that was not written keeps its bytes.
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
    for (size_t at = 0; at < size; at += kSectorSize) {
        size_t end = std::min(size, at + kSectorSize);
        if (rangeChanged(durable, last, at, end) && chooser.sectorTorn()) {
            chooser.garbage(&content[at], end - at);
        }
    }
    return content;
}

bool rewriteContent(const Dirty& entry, Chooser& chooser) {
    std::string path = nameOf(entry.follow.get());
    // A file that has no name any more is gone whatever the cut does.
    if (path.empty()) return true;
    std::string last;
    if (lseek(entry.follow.get(), 0, SEEK_SET) != 0 || !readAll(entry.follow.get(), last)) {
        reportCutFault("cannot read " + path + ": " + strerror(errno));
        return false;
    }
    std::string content = crashContent(entry.durable, last, chooser);
    if (content == last) return true;
    struct stat info;
    if (fstat(entry.follow.get(), &info) != 0) return false;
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
    if (!written) reportCutFault("cannot rewrite " + path + ": " + strerror(errno));
    return written;
}

bool moveBack(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    reportCutFault("cannot move " + from + " back to " + to + ": " + strerror(errno));
    return false;
}

// Undoes one change. `gone` holds the folders whose deletion survives: a change inside one of
// them has nothing left to undo, and a file moved out of one is lost with it.
bool undo(const Change& change, std::vector<std::string>& gone) {
    auto isGone = [&](const std::string& path) {
        return std::any_of(gone.begin(), gone.end(),
                           [&](const std::string& folder) { return isInside(path, folder); });
    };
    const std::string& name = nameChanged(change);
    if (isGone(name)) return true;
    if (const auto* made = std::get_if<NameMade>(&change.what)) {
        // remove_all answers 0 for a name that is not there, and -1 with the error.
        std::error_code error;
        bool removed = made->folder ? std::filesystem::remove_all(made->path, error) > 0 && !error
                                    : unlink(made->path.c_str()) == 0;
        if (!removed) reportCutFault("cannot take back " + made->path);
        return removed;
    }
    if (const auto* deleted = std::get_if<NameDeleted>(&change.what)) {
        return moveBack(deleted->aside, deleted->path);
    }
    if (const auto* moved = std::get_if<NameMoved>(&change.what)) {
        bool ok =
            isGone(moved->from) ? unlink(moved->to.c_str()) == 0 : moveBack(moved->to, moved->from);
        if (!moved->replacedAside.empty()) ok = moveBack(moved->replacedAside, moved->to) && ok;
        return ok;
    }
    const auto& changed = std::get<MetadataChanged>(change.what);
    if (restoreMetadata(changed.path, changed.before)) return true;
    reportCutFault("cannot put back the attributes of " + changed.path + ": " + strerror(errno));
    return false;
}

// Which changes survive: a flushed one (it waits for no unit) always; of the others each unit (a
// folder, a key) keeps a prefix of its own, and a change that waits for two survives only where
// both keep it, which may shorten the other's prefix.
template <typename Unit>
std::vector<bool> survivingChanges(const std::vector<std::vector<Unit>>& pending,
                                   Chooser& chooser) {
    std::map<Unit, std::vector<size_t>> byUnit;
    for (size_t i = 0; i < pending.size(); ++i) {
        for (const Unit& unit : pending[i]) byUnit[unit].push_back(i);
    }
    std::map<Unit, size_t> keep;
    for (const auto& [unit, indices] : byUnit) keep[unit] = chooser.kept(indices.size());
    auto position = [&](const Unit& unit, size_t index) {
        const std::vector<size_t>& indices = byUnit[unit];
        return static_cast<size_t>(std::find(indices.begin(), indices.end(), index) -
                                   indices.begin());
    };
    std::vector<bool> survives(pending.size(), true);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < pending.size(); ++i) {
            bool kept = true;
            for (const Unit& unit : pending[i]) kept = kept && position(unit, i) < keep[unit];
            survives[i] = kept;
            if (kept) continue;
            for (const Unit& unit : pending[i]) {
                size_t at = position(unit, i);
                if (keep[unit] > at) {
                    keep[unit] = at;
                    changed = true;
                }
            }
        }
    }
    return survives;
}

bool playNames(Journal& all, Chooser& chooser) {
    std::vector<std::vector<std::string>> pending;
    for (const Change& change : all.changes) pending.push_back(change.pending);
    std::vector<bool> survives = survivingChanges(pending, chooser);
    std::vector<std::string> gone;
    for (size_t i = 0; i < all.changes.size(); ++i) {
        const auto* deleted = std::get_if<NameDeleted>(&all.changes[i].what);
        if (deleted && survives[i]) gone.push_back(deleted->path);
    }
    bool played = true;
    for (size_t i = all.changes.size(); i-- > 0;) {
        if (!survives[i]) played = undo(all.changes[i], gone) && played;
    }
    return played;
}

bool playRegistry(Journal& all, Chooser& chooser) {
    std::map<std::string, std::vector<RegistryChange>> byDatabase;
    for (RegistryChange& change : all.registry) {
        byDatabase[change.database].push_back(std::move(change));
    }
    bool played = true;
    for (const auto& [database, changes] : byDatabase) {
        std::vector<std::vector<int64_t>> pending;
        for (const RegistryChange& change : changes) pending.push_back(change.keys);
        played =
            undoRegistryChanges(database, changes, survivingChanges(pending, chooser)) && played;
    }
    return played;
}

void cutAtExit() {
    Journal& all = journal();
    JournalHold hold = holdJournal();
    if (!all.cutAtExit) {
        removeAside(all);
        return;
    }
    // The program's own status stands unless the stand-in failed it.
    if (!playPowerCut(hold, all.exitSeed)) _exit(kPowerCutModelFault);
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

JournalHold holdJournal() {
    if (!journaling()) return JournalHold(std::unique_lock<std::recursive_mutex>());
    return JournalHold(std::unique_lock<std::recursive_mutex>(journal().lock));
}

void journalContent(const JournalHold&, int fd) {
    if (!journaling()) return;
    int flags = fcntl(fd, F_GETFL);
    // A write-through handle's data is on the disk when its write returns.
    if (flags < 0 || (flags & O_DSYNC)) return;
    track(journal(), fd);
}

void journalContentOfPath(const JournalHold&, const std::string& hostPath) {
    if (!journaling()) return;
    UniqueFd file(open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.valid()) track(journal(), file.get());
}

void journalMetadata(const JournalHold&, const std::string& hostPath) {
    if (!journaling()) return;
    struct stat info;
    if (lstat(hostPath.c_str(), &info) != 0) return;
    MetadataChanged changed{hostPath, {}, {info.st_dev, info.st_ino}};
    if (readMetadata(hostPath, changed.before)) addChange(journal(), {std::move(changed), {}});
}

void journalCreated(const JournalHold&, const std::string& hostPath, bool folder) {
    if (!journaling()) return;
    addChange(journal(), {NameMade{hostPath, folder}, {}});
}

int journaledDelete(const JournalHold&, const std::string& hostPath, bool folder) {
    if (!journaling()) return folder ? rmdir(hostPath.c_str()) : unlink(hostPath.c_str());
    if (folder && !folderIsEmpty(hostPath)) {
        errno = ENOTEMPTY;
        return -1;
    }
    Journal& all = journal();
    NameDeleted deleted{hostPath, nextAside(all)};
    if (rename(hostPath.c_str(), deleted.aside.c_str()) != 0) return -1;
    addChange(all, {std::move(deleted), {}});
    return 0;
}

int journaledRename(const JournalHold&, const std::string& from, const std::string& to) {
    if (!journaling()) return rename(from.c_str(), to.c_str());
    Journal& all = journal();
    NameMoved moved{from, to, {}};
    struct stat source, target;
    bool replaces = stat(to.c_str(), &target) == 0 && stat(from.c_str(), &source) == 0 &&
                    (source.st_dev != target.st_dev || source.st_ino != target.st_ino);
    if (replaces) {
        moved.replacedAside = nextAside(all);
        if (link(to.c_str(), moved.replacedAside.c_str()) != 0) return -1;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        int reason = errno;
        if (replaces) unlink(moved.replacedAside.c_str());
        errno = reason;
        return -1;
    }
    addChange(all, {std::move(moved), {}});
    return 0;
}

void journalFileFlushed(const JournalHold&, int fd) {
    if (!journaling()) return;
    Journal& all = journal();
    struct stat info;
    if (fstat(fd, &info) != 0) return;
    all.dirty.erase({info.st_dev, info.st_ino});
    for (Change& change : all.changes) {
        const auto* changed = std::get_if<MetadataChanged>(&change.what);
        if (changed && changed->file == std::make_pair(info.st_dev, info.st_ino)) {
            change.pending.clear();
        }
    }
}

void journalFolderFlushed(const JournalHold&, const std::string& folderHostPath) {
    if (!journaling()) return;
    std::string folder = folderHostPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (Change& change : journal().changes) {
        auto& pending = change.pending;
        pending.erase(std::remove(pending.begin(), pending.end(), folder), pending.end());
    }
}

void journalRegistryChange(const JournalHold&, RegistryChange change) {
    if (!journaling()) return;
    journal().registry.push_back(std::move(change));
}

void journalRegistryFlushed(const JournalHold&, const std::string& database, int64_t key) {
    if (!journaling()) return;
    for (RegistryChange& change : journal().registry) {
        if (change.database != database) continue;
        auto& keys = change.keys;
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    }
}

bool playPowerCut(const JournalHold&, uint64_t seed) {
    Journal& all = journal();
    Chooser chooser(seed);
    bool played = true;
    // The data first, while every file still has the name it has now.
    for (const auto& entry : all.dirty) played = rewriteContent(entry.second, chooser) && played;
    played = playNames(all, chooser) && played;
    played = playRegistry(all, chooser) && played;
    removeAside(all);
    all.changes.clear();
    all.dirty.clear();
    all.registry.clear();
    return played;
}

void cutPower(const JournalHold& hold, uint64_t seed) {
    if (!playPowerCut(hold, seed)) _exit(kPowerCutModelFault);
    kill(getpid(), SIGKILL);
    // SIGKILL cannot be caught or ignored: the process has ended before this.
    _exit(kPowerCutModelFault);
}

}  // namespace standin
