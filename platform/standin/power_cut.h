// A power failure on the stand-in machine. Once the settings name a power cut, the file calls
// journal what has not reached the disk: the content a file had at its last flush, and per
// folder the changes of names, attributes and times since that folder's last flush; the registry
// calls journal per key the changes since that key's last flush (RegFlushKey). At the cut the
// machine root is rewritten to one of the states a disk could show when the power returns:
// unflushed data kept, lost or torn by sectors (its size anywhere between the flushed one and the
// last), each folder's and each key's unflushed changes kept as a prefix of the order they were
// made in. What was flushed always survives. Without a power cut in the settings nothing is
// journaled. Only the stand-in and the tests that play power cuts include this header.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace standin {

// Seeds with a meaning of their own; any other seed picks a state between them.
constexpr uint64_t kPowerCutWorst = 0;  // nothing unflushed survives
constexpr uint64_t kPowerCutBest = 1;   // everything survives
// As the best, but every sector of 512 bytes written since its file's last flush holds garbage:
// neither its old bytes, nor its new ones, nor zeros.
constexpr uint64_t kPowerCutGarbage = 2;

// The status a process ends with when the stand-in could not play the power cut it was asked for
// (an undo failed): the machine is then in a state no power cut could make, which is a fault of
// the stand-in, never of the program. The programs themselves end with 0; 70 is EX_SOFTWARE of
// sysexits. Standard error says what failed, in lines that begin
// "windows machine: the power cut could not be played".
constexpr int kPowerCutModelFault = 70;

// Held around every change the journal records and around the cut, so that a cut never finds a
// change half made. Only holdJournal makes one, and every call that journals or plays takes it.
// Empty (it holds nothing) while nothing is journaled.
struct JournalHold {
    JournalHold(const JournalHold&) = delete;
    JournalHold& operator=(const JournalHold&) = delete;

private:
    explicit JournalHold(std::unique_lock<std::recursive_mutex> taken) : lock(std::move(taken)) {}
    std::unique_lock<std::recursive_mutex> lock;
    friend JournalHold holdJournal();
};
JournalHold holdJournal();

// From now on the file and registry calls journal; `atExit` plays a power cut with `seed` just
// after the program ends. Called when the settings name a power cut.
void startJournaling(bool atExit, uint64_t seed);
bool journaling();

// Before the change: a write or truncation through fd, or an open that will truncate the file at
// hostPath; attributes or times of hostPath.
void journalContent(const JournalHold&, int fd);
void journalContentOfPath(const JournalHold&, const std::string& hostPath);
void journalMetadata(const JournalHold&, const std::string& hostPath);
// After the change: a file or folder made under that name.
void journalCreated(const JournalHold&, const std::string& hostPath, bool folder);
// These make the change themselves, as unlink(2) or rmdir(2) and rename(2) do: what is deleted or
// replaced is kept aside until the cut or the end of the process. 0, or -1 with errno.
int journaledDelete(const JournalHold&, const std::string& hostPath, bool folder);
int journaledRename(const JournalHold&, const std::string& from, const std::string& to);
// After a flush: a file's data, attributes and times through fd; a folder's names.
void journalFileFlushed(const JournalHold&, int fd);
void journalFolderFlushed(const JournalHold&, const std::string& folderHostPath);

// ---- The registry's share, journaled by registry.cpp.

// Rows of the registry's database as they were before a change, to be put back.
struct RegistryKeyRow {
    int64_t id = 0;
    int64_t parent = 0;
    std::string name;
    int64_t written = 0;  // the key's last write time
};
struct RegistryValueRow {
    int64_t id = 0;  // its place in the enumeration
    std::string name;
    int64_t type = 0;
    std::string data;
};

// A key made; undone with everything under it.
struct RegistryKeyMade {
    int64_t key = 0;
};
// A key deleted (it had no subkeys), with its values.
struct RegistryKeyDeleted {
    RegistryKeyRow key;
    std::vector<RegistryValueRow> values;
};
// A value set or deleted: what the name held before, if anything.
struct RegistryValueChanged {
    int64_t key = 0;
    std::string folded;  // the value's name as names are compared
    std::optional<RegistryValueRow> before;
};

// One registry change. It belongs to the keys whose flush makes it durable: a value's change to
// its key; a key's deletion to its parent, whose list of subkeys it changes; a key's making to its
// parent and to the new key itself, so that a key lost takes its values with it.
struct RegistryChange {
    std::variant<RegistryKeyMade, RegistryKeyDeleted, RegistryValueChanged> what;
    std::string database;  // the registry's file, in the machine root of the time
    std::vector<int64_t> keys;
    int64_t touched = 0;         // the key whose last write time the change set...
    int64_t touchedWritten = 0;  // ...and that time before it
};

// After the change was committed.
void journalRegistryChange(const JournalHold&, RegistryChange change);
// After RegFlushKey on `key` of `database`: the changes that belong to it are durable there.
void journalRegistryFlushed(const JournalHold&, const std::string& database, int64_t key);

// Undoes registry changes of one database (registry.cpp): `changes` in the order they were made,
// `survives` for each whether the power cut keeps it. A change under a key whose deletion
// survives has nothing left to undo. False, with the reason reported, when an undo fails.
bool undoRegistryChanges(const std::string& database, const std::vector<RegistryChange>& changes,
                         const std::vector<bool>& survives);

// ---- The cut.

// Rewrites the machine to the state `seed` picks of those a disk could show after a power cut
// now. False when some part of it could not be played (each reported): the machine is then in a
// state no power cut could make.
bool playPowerCut(const JournalHold&, uint64_t seed);
// Plays the power cut and ends the process as the power failure does (SIGKILL), or with
// kPowerCutModelFault when it could not be played.
[[noreturn]] void cutPower(const JournalHold&, uint64_t seed);

}  // namespace standin
