// Owners of what the Windows services hand out to be given back: a file handle, a registry key, a
// shell item list, a reference to a COM object, and COM on the calling thread. An owner gives its
// resource back when it goes and cannot be copied, so each resource has one owner; close() gives it
// back at once and reports the system's answer, release() hands it on where its ownership moves.
#pragma once

#include <utility>

#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"

// The owner of one handle of a kind: Kind names the handle's type, the value that is none, the
// call that gives it back and what close() answers when nothing is held.
template <typename Kind>
struct Owner {
    using Handle = typename Kind::Handle;

    Owner() = default;
    explicit Owner(Handle value) : handle(value) {}
    Owner(Owner&& other) noexcept : handle(other.release()) {}
    Owner& operator=(Owner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() { close(); }

    bool valid() const { return handle != Kind::none(); }
    // The handle, which stays the owner's.
    Handle get() const { return handle; }
    // Gives the handle back now; the owner holds none afterwards.
    auto close() {
        if (!valid()) return Kind::kNothingHeld;
        return Kind::close(release());
    }
    // Gives back what is held and owns value instead.
    void reset(Handle value = Kind::none()) {
        close();
        handle = value;
    }
    // Where a call that hands out a handle through an out-parameter puts it: what is held is
    // given back first, so that the call cannot overwrite a handle that still needs it.
    Handle* receive() {
        close();
        return &handle;
    }
    // The handle, which is the caller's from now on.
    Handle release() { return std::exchange(handle, Kind::none()); }

private:
    Handle handle = Kind::none();
};

// A file handle from CreateFileA; close() is CloseHandle's result.
struct FileHandleKind {
    using Handle = HANDLE;
    static Handle none() { return INVALID_HANDLE_VALUE; }
    static BOOL close(Handle handle) { return CloseHandle(handle); }
    static constexpr BOOL kNothingHeld = TRUE;
};
using FileHandle = Owner<FileHandleKind>;

// A key from RegOpenKeyExA or RegCreateKeyExA; close() is RegCloseKey's result.
struct RegistryKeyKind {
    using Handle = HKEY;
    static Handle none() { return nullptr; }
    static LONG close(Handle key) { return RegCloseKey(key); }
    static constexpr LONG kNothingHeld = ERROR_SUCCESS;
};
using RegistryKey = Owner<RegistryKeyKind>;

// An item list that the shell allocated (SHBrowseForFolderA), freed with the task allocator;
// freeing cannot fail.
struct ItemListKind {
    using Handle = PIDLIST_ABSOLUTE;
    static Handle none() { return nullptr; }
    static bool close(Handle list) {
        CoTaskMemFree(list);
        return true;
    }
    static constexpr bool kNothingHeld = true;
};
using ItemList = Owner<ItemListKind>;

// A reference to a COM object (CoCreateInstance, QueryInterface, SHGetMalloc); close() is
// Release()'s count of the references left.
template <typename Interface>
struct ComReferenceKind {
    using Handle = Interface*;
    static Handle none() { return nullptr; }
    static ULONG close(Handle object) { return object->Release(); }
    static constexpr ULONG kNothingHeld = 0;
};
template <typename Interface>
using ComReference = Owner<ComReferenceKind<Interface>>;

// COM on the calling thread for one operation: CoInitialize with the owner, CoUninitialize when it
// goes. The results E_UNEXPECTED, E_OUTOFMEMORY and E_INVALIDARG refuse the operation before it
// begins and owe no CoUninitialize; every other result is balanced by one.
struct ComInitialisation {
    HRESULT result = CoInitialize(nullptr);
    bool owed = !refused();

    ComInitialisation() = default;
    ComInitialisation(const ComInitialisation&) = delete;
    ComInitialisation& operator=(const ComInitialisation&) = delete;
    ~ComInitialisation() { close(); }

    bool refused() const {
        return result == E_UNEXPECTED || result == E_OUTOFMEMORY || result == E_INVALIDARG;
    }
    // CoUninitialize now, when one is owed; it reports nothing.
    void close() {
        if (std::exchange(owed, false)) CoUninitialize();
    }
};
