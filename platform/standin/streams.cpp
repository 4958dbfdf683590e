// The C stream open on Windows paths. Programs linked with the stand-in have every fopen call
// routed here (the linker's --wrap), so the same fopen works on Windows and on the stand-in.
//
// A stream on a Windows path is one of the process's opens, as under Windows' C runtime, which
// opens with reading and writing shared: two streams on a file coexist, while an exclusive
// CreateFileA keeps a stream out and is kept out by one until fclose.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/standin/files.h"
#include "platform/standin/host_calls.h"
#include "platform/standin/machine.h"

extern "C" FILE* __real_fopen(const char* path, const char* mode);

namespace {

constexpr size_t kBufferSize = 64 * 1024;

struct StreamCookie {
    std::shared_ptr<standin::OpenFile> file;
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kBufferSize);
};

// "r", "w", "a" with "+" for both ways and "x" for a file that must be new; "b", "t" and the
// other letters the C libraries know change nothing here. cookieMode is what fopencookie takes.
bool parseMode(const char* mode, standin::OpenRequest& request, std::string& cookieMode) {
    if (!*mode) return false;
    bool both = false, fresh = false;
    for (const char* letter = mode + 1; *letter && *letter != ','; ++letter) {
        both = both || *letter == '+';
        fresh = fresh || *letter == 'x';
    }
    DWORD written = both ? standin::kReadAccess | standin::kWriteAccess : standin::kWriteAccess;
    switch (mode[0]) {
        case 'r':
            request.access = both ? written : standin::kReadAccess;
            request.disposition = OPEN_EXISTING;
            break;
        case 'w':
            request.access = written;
            request.disposition = fresh ? CREATE_NEW : CREATE_ALWAYS;
            break;
        case 'a':
            request.access = written;
            request.disposition = OPEN_ALWAYS;
            request.append = true;
            break;
        default: return false;
    }
    cookieMode = std::string(1, mode[0]) + (both ? "+" : "");
    return true;
}

int fdOf(void* cookie) { return static_cast<StreamCookie*>(cookie)->file->fd.get(); }

// A stream's reads and writes of the disk fail as the machine's settings say, as a handle's do.
bool injectedStreamFault(const char* operation, DWORD fallback) {
    uint32_t error = 0;
    if (!standin::injectedFailure(operation, fallback, &error)) return false;
    errno = standin::errnoOf(error);
    return true;
}

ssize_t readStream(void* cookie, char* buffer, size_t size) {
    if (injectedStreamFault("fread", ERROR_CRC)) return -1;
    for (;;) {
        ssize_t got = standin::hostRead(fdOf(cookie), buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Fewer bytes than asked mark the stream's error; errno tells why.
ssize_t writeStream(void* cookie, const char* buffer, size_t size) {
    if (injectedStreamFault("fwrite", ERROR_DISK_FULL)) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t put = standin::hostWrite(fdOf(cookie), buffer + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    standin::OpenFile& file = *static_cast<StreamCookie*>(cookie)->file;
    if (done > 0 && !standin::writeBehind(file.fd.get(), file.writeBehind)) return -1;
    return static_cast<ssize_t>(done);
}

int seekStream(void* cookie, off64_t* position, int whence) {
    off64_t reached = lseek64(fdOf(cookie), *position, whence);
    if (reached < 0) return -1;
    *position = reached;
    return 0;
}

int closeStream(void* cookie) {
    std::unique_ptr<StreamCookie> stream(static_cast<StreamCookie*>(cookie));
    standin::forgetOpen(stream->file.get());
    return stream->file->fd.close() == 0 ? 0 : EOF;
}

// A stream over an open of the process; null with errno when the C library cannot make one.
FILE* streamOver(std::shared_ptr<standin::OpenFile> file, const std::string& cookieMode) {
    auto cookie = std::make_unique<StreamCookie>();
    cookie->file = std::move(file);
    cookie_io_functions_t calls = {readStream, writeStream, seekStream, closeStream};
    FILE* stream = fopencookie(cookie.get(), cookieMode.c_str(), calls);
    if (!stream) return nullptr;
    setvbuf(stream, cookie->buffer.get(), _IOFBF, kBufferSize);
    cookie.release();
    return stream;
}

// The C runtime's descriptors over handles, each until a stream or _close takes it.
std::mutex descriptorsLock;
std::map<int, HANDLE> descriptors;
int nextDescriptor = 3;

// The descriptor's handle, taken out of the table when take is set; null when it is none.
HANDLE handleOfDescriptor(int descriptor, bool take) {
    std::lock_guard<std::mutex> hold(descriptorsLock);
    auto found = descriptors.find(descriptor);
    if (found == descriptors.end()) return nullptr;
    HANDLE handle = found->second;
    if (take) descriptors.erase(found);
    return handle;
}

}  // namespace

extern "C" int _open_osfhandle(intptr_t handle, int) {
    if (handle == 0 || reinterpret_cast<HANDLE>(handle) == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    std::lock_guard<std::mutex> hold(descriptorsLock);
    int descriptor = nextDescriptor++;
    descriptors.emplace(descriptor, reinterpret_cast<HANDLE>(handle));
    return descriptor;
}

// On failure the descriptor stays the caller's, as the C runtime has it.
extern "C" FILE* _fdopen(int descriptor, const char* mode) {
    HANDLE handle = handleOfDescriptor(descriptor, false);
    std::shared_ptr<standin::OpenFile> file = handle ? standin::openOfHandle(handle) : nullptr;
    if (!file) {
        errno = EBADF;
        return nullptr;
    }
    standin::OpenRequest request;
    std::string cookieMode;
    if (!mode || !parseMode(mode, request, cookieMode)) {
        errno = EINVAL;
        return nullptr;
    }
    FILE* stream = streamOver(file, cookieMode);
    if (!stream) return nullptr;
    standin::handOverToStream(handle);
    handleOfDescriptor(descriptor, true);
    return stream;
}

extern "C" int _close(int descriptor) {
    HANDLE handle = handleOfDescriptor(descriptor, true);
    if (!handle || !CloseHandle(handle)) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

// A path that starts with a slash is a host path: the stand-in's own libraries open their files
// through the same call, and no Windows path the program makes starts that way.
extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    if (path[0] == '/') return __real_fopen(path, mode);
    standin::OpenRequest request;
    std::string cookieMode;
    if (!parseMode(mode, request, cookieMode)) {
        errno = EINVAL;
        return nullptr;
    }
    uint32_t error = 0;
    if (standin::injectedFailure("fopen", ERROR_SHARING_VIOLATION, &error)) {
        errno = standin::errnoOf(error);
        return nullptr;
    }
    request.windowsPath = path;
    request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    request.stream = true;
    bool existed = false;
    error = ERROR_SUCCESS;
    std::shared_ptr<standin::OpenFile> file = standin::openFile(request, &existed, &error);
    if (!file) {
        errno = standin::errnoOf(error);
        return nullptr;
    }
    FILE* stream = streamOver(file, cookieMode);
    if (!stream) {
        int reason = errno;
        standin::forgetOpen(file.get());
        errno = reason;
    }
    return stream;
}
