// The host calls that move file content and ask for its writeback. Handles, copies and streams all
// read and write through here, so that a test can make the disk fill up or fail at a chosen byte.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace standin {

enum class HostCall { Read, Write, StartWriteback, WaitWriteback };

// As read(2) and write(2), unless a fault is armed for the call.
ssize_t hostRead(int fd, void* buffer, size_t size);
ssize_t hostWrite(int fd, const void* buffer, size_t size);
// As sync_file_range(2) on the bytes from offset: starting writeback of the dirty pages, and
// waiting until the range is on the disk (after starting what was not yet started); 0 or -1 with
// errno.
int hostStartWriteback(int fd, off64_t offset, off64_t bytes);
int hostWaitWriteback(int fd, off64_t offset, off64_t bytes);

// From now on the call moves bytes until `afterBytes` have gone through it in all, cutting the
// call that reaches the limit short, then fails with errnoValue until the fault is cleared. A
// writeback call covers its range whole or fails.
void armHostFault(HostCall call, uint64_t afterBytes, int errnoValue);

}  // namespace standin
