// A machine root of a fuzz target's own, for the readers that reach the registry or the disk.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// A fresh folder, in memory where the host has /dev/shm so that the registry's durable writes
// cost little; named by WINDOWS_ROOT for the stand-in and removed when the target ends.
inline const std::string& fuzzMachineRoot() {
    static const std::string root = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string folder = std::string(base) + "/fuzz-machine-XXXXXX";
        if (!mkdtemp(folder.data())) abort();
        setenv("WINDOWS_ROOT", folder.c_str(), 1);
        // The folder by its variable: this string is gone by the time the handler runs.
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(getenv("WINDOWS_ROOT"), ignored);
        });
        return folder;
    }();
    return root;
}
