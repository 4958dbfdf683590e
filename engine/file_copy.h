// The engine's one way to copy a file: 64 KiB blocks through one buffer, with the cancel
// protocol, and a destination that is replaced only by the whole source.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

constexpr uint32_t kCopyBlockSize = 65536;

// The one copy buffer; copies never run two at a time.
extern unsigned char copyBuffer[kCopyBlockSize];

// The file's whole size in bytes, or 0 when it cannot be opened for reading exclusively.
uint64_t fileSize(const char* path);

inline constexpr char kTemporarySuffix[] = ".~tmp";

// The name a copy writes before it replaces `destination`: "<destination>.~tmp" in the same
// folder. False when that does not fit a path.
bool temporaryPathOf(const char* destination, char (&temporary)[MAX_PATH]);
// Whether a failed call's error says only that the file or its folder is not there.
bool isNotFound(DWORD error);
// Deletes a file whatever its attributes; true when it is gone (or was never there).
bool deleteWhatever(const char* path);
// Puts a file's content, attributes and times on the disk. False when it could not be opened for
// writing or the flush failed.
bool flushFile(const char* path);
// Puts the names in one folder on the disk, through the folder's own handle; passes over a folder
// that is not there or whose file system offers no flush of a folder, as flushFolderChain does.
bool flushFolder(const char* folder);
// Puts the names in the folder and in each folder above it up to the drive's root on the disk,
// so that a later step may rely on what was made or deleted there. A folder that is not there
// is passed over, and so is one whose file system offers no flush of a folder (the order of
// the steps is then all there is); false when a flush failed otherwise.
bool flushFolderChain(const char* folder);
