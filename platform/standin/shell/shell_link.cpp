// The shell link object: IShellLinkA to describe a shortcut, IPersistFile to save it as a Shell
// Link Binary File (.lnk) that Windows' shell resolves: header, target item list, link info with
// the volume and local base path, and the strings, in UTF-16.
#include <atomic>
#include <cstring>

#include "platform/standin/files.h"
#include "platform/standin/machine.h"
#include "platform/standin/paths.h"
#include "platform/standin/shell/shell_shared.h"
#include "platform/standin/test_machine.h"

namespace standin::shell {
namespace {

// Counts the ShellLink objects alive, raised in the constructor and lowered in the destructor, so
// liveShellLinks can show that every link a caller got was released.
std::atomic<size_t> liveLinks{0};

// Link flags
constexpr uint32_t kHasLinkTargetIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;

// The header is 76 bytes: size 4, class 16, flags 4, attributes 4, three times 24, file size 4,
// icon 4, show command 4, hotkey 2, then 2, 4 and 4 zero bytes, which is 0x4C.
constexpr uint32_t kHeaderSize = 0x4C;
// Nine 32-bit fields (36 bytes) come before the volume ID, the last two being the offsets of the
// UTF-16 paths.
constexpr uint32_t kLinkInfoHeaderSize = 0x24;  // with the offsets of the Unicode paths
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
// Four 32-bit fields (size, drive type, serial, label offset) come before the label.
constexpr uint32_t kVolumeIdHeaderSize = 0x10;

// Copies a text into a caller's buffer of `size` bytes, cut at a character boundary.
HRESULT copyOut(const std::string& text, LPSTR buffer, int size) {
    // copyCut needs room for at least the terminator, so a null buffer or a size of zero or less
    // is refused before anything is copied.
    if (!buffer || size <= 0) return E_INVALIDARG;
    copyCut(text, buffer, static_cast<size_t>(size));
    return S_OK;
}

std::u16string utf16Of(const std::string& cp932) {
    std::u16string wide;
    // A text that is not valid code page 932 becomes empty rather than half converted, so it is
    // saved as a zero-length string.
    if (!cp932ToUtf16(cp932, wide)) wide.clear();
    return wide;
}

// MS-SHLLINK keeps three show commands; the rest open normally.
uint32_t storedShowCommand(int showCommand) {
    // Only the saved file is mapped: SW_SHOWMINIMIZED is written as SW_SHOWMINNOACTIVE and SW_HIDE
    // as SW_SHOWNORMAL, while GetShowCmd still returns the value as it was set.
    switch (showCommand) {
        case SW_SHOWMAXIMIZED: return SW_SHOWMAXIMIZED;
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: return SW_SHOWMINNOACTIVE;
        default: return SW_SHOWNORMAL;
    }
}

void writeString(ByteWriter& out, const std::string& cp932) {
    std::u16string wide = utf16Of(cp932);
    // The count is in UTF-16 code units, not bytes, as the string that follows is written unit by
    // unit.
    out.u16(static_cast<unsigned>(wide.size()));
    out.utf16(wide);
}

// The link info: the target's volume and its path on it, in code page 932 and in UTF-16.
std::string linkInfoOf(const std::string& target) {
    // The drive root is the first three characters, for example "C:\" of "C:\dir\a.txt".
    std::string root = target.substr(0, 3);
    UINT driveType = GetDriveTypeA(root.c_str());
    char label[MAX_PATH + 1] = "";
    DWORD serial = 0;
    // A volume that cannot be read gives an empty label and serial 0, so the link is still
    // written.
    if (!GetVolumeInformationA(root.c_str(), label, sizeof label, &serial, nullptr, nullptr,
                               nullptr, 0)) {
        label[0] = '\0';
        serial = 0;
    }
    std::u16string wideTarget = utf16Of(target);
    // With label "DATA" and target "C:\a.txt": volume ID 16+4+1=21, local base path at 36+21=57,
    // common suffix at 57+8+1=66, UTF-16 path at 67, UTF-16 suffix at 67+2*9=85, total 87.
    uint32_t volumeIdSize = kVolumeIdHeaderSize + static_cast<uint32_t>(strlen(label)) + 1;
    uint32_t localBasePath = kLinkInfoHeaderSize + volumeIdSize;
    uint32_t commonPathSuffix = localBasePath + static_cast<uint32_t>(target.size()) + 1;
    uint32_t localBasePathUnicode = commonPathSuffix + 1;
    uint32_t commonPathSuffixUnicode =
        localBasePathUnicode + 2 * (static_cast<uint32_t>(wideTarget.size()) + 1);
    ByteWriter info;
    // The block size counts everything through the empty UTF-16 suffix, two bytes past its offset.
    info.u32(commonPathSuffixUnicode + 2);
    info.u32(kLinkInfoHeaderSize);
    info.u32(kVolumeIdAndLocalBasePath);
    // The volume ID follows the header directly, so its offset equals the header size.
    info.u32(kLinkInfoHeaderSize);
    info.u32(localBasePath);
    info.u32(0);  // no network share
    info.u32(commonPathSuffix);
    info.u32(localBasePathUnicode);
    info.u32(commonPathSuffixUnicode);
    info.u32(volumeIdSize);
    info.u32(driveType);
    info.u32(serial);
    info.u32(kVolumeIdHeaderSize);
    info.raw(label);
    info.u8(0);
    info.raw(target);
    info.u8(0);
    // The common suffix is one empty string, since the whole path is in the local base path.
    info.u8(0);  // an empty common path suffix
    info.utf16(wideTarget);
    info.u16(0);
    info.u16(0);
    return info.bytes;
}

// One object serves both interfaces; it starts with one reference, held by whoever created it.
struct ShellLink final : IShellLinkA, IPersistFile {
    ShellLink() { ++liveLinks; }
    ~ShellLink() { --liveLinks; }
    ShellLink(const ShellLink&) = delete;
    ShellLink& operator=(const ShellLink&) = delete;

    // IUnknown, for both interfaces
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // IUnknown is answered with the IShellLinkA pointer, so each request for IUnknown gives
        // the same pointer.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA) {
            *object = static_cast<IShellLinkA*>(this);
        } else if (riid == IID_IPersistFile || riid == IID_IPersist) {
            // `fail IPersistFile` in the settings refuses the interface, as a damaged
            // registration of the shell link's class would.
            HRESULT injected = injectedResult("IPersistFile", E_NOINTERFACE);
            if (FAILED(injected)) {
                *object = nullptr;
                return injected;
            }
            *object = static_cast<IPersistFile*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Only a successful request adds a reference; each failure leaves *object null.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references;
        // The object deletes itself on its last release, so it must come from new, as
        // createShellLink makes it.
        if (left == 0) delete this;
        return left;
    }

    // IShellLinkA
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data,
                                      DWORD) override {
        // The find data is filled before the buffer is checked, so it is set even when the copy
        // fails.
        if (data) describeTarget(*data);
        HRESULT result = copyOut(target, file, size);
        // With no target the buffer holds an empty string and the result is S_FALSE; a refused
        // buffer gives E_INVALIDARG.
        return FAILED(result) || !target.empty() ? result : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* list) override {
        if (!list) return E_POINTER;
        *list = nullptr;
        // No target gives S_FALSE with *list null.
        if (target.empty()) return S_FALSE;
        *list = allocateItemList(itemListOf(target));
        return *list ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE list) override {
        std::string path;
        // A list that names no file-system path is refused; any other goes through SetPath, so its
        // spelling is taken from the disk as well.
        if (!pathOfItemList(list, path)) return E_INVALIDARG;
        return SetPath(path.c_str());
    }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR name, int size) override {
        return copyOut(description, name, size);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR name) override {
        return set(description, name);
    }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR directory, int size) override {
        return copyOut(workingDirectory, directory, size);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR directory) override {
        return set(workingDirectory, directory);
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR text, int size) override {
        return copyOut(arguments, text, size);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR text) override { return set(arguments, text); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override {
        if (!key) return E_POINTER;
        *key = hotkey;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) override {
        hotkey = key;
        dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* command) override {
        if (!command) return E_POINTER;
        *command = showCommand;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int command) override {
        showCommand = command;
        dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR path, int size, int* icon) override {
        if (!icon) return E_POINTER;
        *icon = iconIndex;
        return copyOut(iconPath, path, size);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR path, int icon) override {
        iconIndex = icon;
        return set(iconPath, path);
    }
    // The stand-in's links find their target by its full path alone.
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR path, DWORD) override {
        // Only a null path is refused; nothing is stored, so a saved link carries no relative
        // path.
        return path ? S_OK : E_INVALIDARG;
    }
    // S_FALSE for a target that is not there: nothing is searched for and no one is asked.
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override {
        // Existence is the only check, and an empty target counts as missing.
        return !target.empty() && factsOf(target).exists ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) override {
        if (!file) return E_INVALIDARG;
        std::string full;
        DWORD error = ERROR_SUCCESS;
        // An empty path skips the full-path step and leaves full empty, so the target is cleared;
        // a path that cannot be made full fails with its Win32 error and the old target stays.
        if (*file && !fullWindowsPath(file, full, &error)) return HRESULT_FROM_WIN32(error);
        // The target is kept as the file system spells it, when it is there.
        std::string spelled;
        // storedSpelling fails for a path that is not there, and then the full path is kept as it
        // was given.
        target = *file && storedSpelling(full.c_str(), spelled, &error) ? spelled : full;
        dirty = true;
        return S_OK;
    }

    // IPersistFile
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
        if (!classId) return E_POINTER;
        *classId = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty ? S_OK : S_FALSE; }
    // Shortcuts are only written on the stand-in.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) override {
        uint32_t refused = 0;
        // The injected failure, E_ACCESSDENIED by default, comes before anything else, so no file
        // is written and the state does not change.
        if (injectedFailure("IPersistFile::Save", static_cast<uint32_t>(E_ACCESSDENIED), &refused))
            return static_cast<HRESULT>(refused);
        // A null name means the file the object last saved to; with none yet, the name is empty
        // and the call is refused.
        std::u16string name = fileName ? std::u16string(fileName) : currentFile;
        std::string path;
        // The name must convert to code page 932, because write opens the file through
        // CreateFileA.
        if (name.empty() || !utf16ToCp932(name, path)) return E_INVALIDARG;
        HRESULT result = write(path, linkFile());
        if (FAILED(result)) return result;
        // Only a remembered save, or a save to the object's own file, takes the name and clears
        // dirty; a copy saved elsewhere leaves both as they were.
        if (remember || !fileName) {
            currentFile = name;
            dirty = false;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName) override {
        if (!fileName) return E_POINTER;
        // Without a file of its own, the object offers the default save prompt.
        std::u16string name = currentFile.empty() ? u"*.lnk" : currentFile;
        *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
        if (!*fileName) return E_OUTOFMEMORY;
        memcpy(*fileName, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
        return currentFile.empty() ? S_FALSE : S_OK;
    }

    // A null text is refused with the field and dirty left as they were.
    HRESULT set(std::string& field, LPCSTR text) {
        if (!text) return E_INVALIDARG;
        field = text;
        dirty = true;
        return S_OK;
    }

    void describeTarget(WIN32_FIND_DATAA& data) const {
        // Zeroed first, so a link with no target reports all zeros and an empty name.
        memset(&data, 0, sizeof data);
        if (target.empty()) return;
        ItemFacts facts = factsOf(target);
        data.dwFileAttributes = facts.attributes;
        data.ftCreationTime = fileTimeOf(facts.creation);
        data.ftLastAccessTime = fileTimeOf(facts.access);
        data.ftLastWriteTime = fileTimeOf(facts.write);
        // The 64-bit size is split, e.g. 0x100000005 gives high 1 and low 5.
        data.nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(facts.size);
        std::vector<std::string> components = componentsOf(target);
        // The name is the last component, or the whole target when there is one component: "C:\"
        // splits to just "C:", so the name is "C:\".
        copyOut(components.size() > 1 ? components.back() : target, data.cFileName,
                sizeof data.cFileName);
    }

    // The whole .lnk file. A target that is not there gives a link all the same, with its
    // attributes, times and size 0.
    std::string linkFile() const {
        // The Unicode flag is always set, because writeString always writes UTF-16.
        uint32_t flags = kIsUnicode;
        if (!target.empty()) flags |= kHasLinkTargetIdList | kHasLinkInfo;
        if (!description.empty()) flags |= kHasName;
        if (!workingDirectory.empty()) flags |= kHasWorkingDir;
        if (!arguments.empty()) flags |= kHasArguments;
        if (!iconPath.empty()) flags |= kHasIconLocation;
        // With no target the header gets zero attributes, times and size.
        ItemFacts facts = target.empty() ? ItemFacts{} : factsOf(target);
        ByteWriter out;
        out.u32(kHeaderSize);
        out.guid(CLSID_ShellLink);
        out.u32(flags);
        out.u32(facts.attributes);
        out.u64(facts.creation);
        out.u64(facts.access);
        out.u64(facts.write);
        // Only the low 32 bits of the size fit the header.
        out.u32(static_cast<uint32_t>(facts.size));
        out.u32(static_cast<uint32_t>(iconIndex));
        out.u32(storedShowCommand(showCommand));
        out.u16(hotkey);
        // Zeros fill the header out to its 76 bytes.
        out.u16(0);
        out.u32(0);
        out.u32(0);
        if (!target.empty()) {
            std::string list = itemListOf(target);
            // The item list is preceded by its byte count, the terminator included.
            out.u16(static_cast<unsigned>(list.size()));
            out.raw(list);
            out.raw(linkInfoOf(target));
        }
        // Each string is written only when its flag is set, so the flags and the strings agree, in
        // the fixed order name, working directory, arguments, icon location.
        if (flags & kHasName) writeString(out, description);
        if (flags & kHasWorkingDir) writeString(out, workingDirectory);
        if (flags & kHasArguments) writeString(out, arguments);
        if (flags & kHasIconLocation) writeString(out, iconPath);
        out.u32(0);  // the terminal block of the extra data
        return out.bytes;
    }

    // Writes the file whole or leaves none; the failure as an HRESULT of the Win32 error.
    static HRESULT write(const std::string& path, const std::string& content) {
        // CREATE_ALWAYS replaces any file there, and share mode 0 keeps others out while it is
        // written.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        DWORD written = 0;
        bool ok =
            WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        // A close error counts only when the write went well, so the first error is the one
        // returned.
        if (!CloseHandle(file) && ok) {
            ok = false;
            error = GetLastError();
        }
        if (ok) return S_OK;
        // A failed write or close removes the file, so no partial link is left.
        DeleteFileA(path.c_str());
        return HRESULT_FROM_WIN32(error);
    }

    // Starts at 1 for the creator's reference.
    std::atomic<ULONG> references{1};
    std::string target;  // full Windows path, empty until set
    std::string description;
    std::string workingDirectory;
    std::string arguments;
    std::string iconPath;
    int iconIndex = 0;
    WORD hotkey = 0;
    int showCommand = SW_SHOWNORMAL;
    std::u16string currentFile;
    // Each setter sets dirty; only Save clears it.
    bool dirty = false;
};

}  // namespace

HRESULT createShellLink(REFIID riid, void** object) {
    auto* link = new ShellLink;
    // QueryInterface adds a reference for the caller, and Release drops the creator's one; when
    // the request fails the count reaches zero and the object is deleted, with *object null.
    HRESULT result = link->QueryInterface(riid, object);
    link->Release();
    return result;
}

}  // namespace standin::shell

namespace standin {
// Zero once every link handed out has been released.
size_t liveShellLinks() { return shell::liveLinks.load(); }
}  // namespace standin
