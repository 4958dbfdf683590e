// A power failure on the stand-in machine. Once the settings name a power cut, the file calls
// journal what has not reached the disk: the content a file had at its last flush, and per
// folder the changes of names, attributes and times since that folder's last flush. At the cut
// the machine root is rewritten to one of the states a disk could show when the power returns:
// unflushed data kept or lost by blocks (blocks a file gained read back as zeros, its size
// anywhere between the flushed one and the last), and each folder's unflushed changes kept as a
// prefix of the order they were made in. What was flushed always survives. Without a power cut
// in the settings nothing is journaled. Only the stand-in includes this header.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace standin {

// Seeds with a meaning of their own; any other seed picks a state between them.
constexpr uint64_t kPowerCutWorst = 0;  // nothing unflushed survives
constexpr uint64_t kPowerCutBest = 1;   // everything survives

// From now on the file calls journal; `atExit` plays a power cut with `seed` just after the
// program ends. Called when the settings name a power cut.
void startJournaling(bool atExit, uint64_t seed);
bool journaling();

// Held around every change the journal records, so that a cut never finds one half made; a
// no-op while nothing is journaled.
std::unique_lock<std::recursive_mutex> holdJournal();

// With the hold, before the change: a write or truncation through fd, or an open that will
// truncate the file at hostPath; attributes or times of hostPath.
void journalContent(int fd);
void journalContentOfPath(const std::string& hostPath);
void journalMetadata(const std::string& hostPath);
// With the hold, after the change: a file or folder made under that name.
void journalCreated(const std::string& hostPath, bool folder);
// With the hold, these make the change themselves, as unlink(2) or rmdir(2) and rename(2) do:
// what is deleted or replaced is kept aside until the cut or the end of the process. 0, or -1
// with errno.
int journaledDelete(const std::string& hostPath, bool folder);
int journaledRename(const std::string& from, const std::string& to);
// With the hold, after a flush: a file's data, attributes and times through fd; a folder's names.
void journalFileFlushed(int fd);
void journalFolderFlushed(const std::string& folderHostPath);

// Rewrites the machine to the state `seed` picks of those a disk could show after a power cut
// now. The caller then ends the process.
void playPowerCut(uint64_t seed);

}  // namespace standin
