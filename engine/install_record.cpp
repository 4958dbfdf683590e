// The install record: HKEY_LOCAL_MACHINE\<recordKey> with Dir, CD and InstType.
#include <cstring>

#include "engine/setup_engine.h"

namespace {

// Text values are stored as the text, its terminator and one further zero byte.
bool writeTextValue(SetupEngine& engine, const char* name, const char* text) {
    // The buffer fits the longest text kept, MAX_PATH - 1 bytes, plus two zero bytes. Because it
    // is zero-filled, the bytes after the copied text are already those zeros.
    char data[MAX_PATH + 1] = {};
    // A longer text is stored cut at MAX_PATH - 1 bytes. For "C:\Games", length is 8 and 10 bytes
    // are written.
    size_t length = strnlen(text, MAX_PATH - 1);
    memcpy(data, text, length);
    return engine.writeInstallValue(name, REG_SZ, data, static_cast<DWORD>(length + 2));
}

}  // namespace

// A value that fails leaves the fields read before it already replaced by the stored ones, and the
// key already closed by readInstallValue.
bool SetupEngine::readInstallRecord() {
    if (!openInstallKey(recordKey)) return false;
    if (!readInstallValue("Dir", REG_SZ, installDir, sizeof installDir)) return false;
    if (!readInstallValue("CD", REG_SZ, sourceDir, sizeof sourceDir)) return false;
    if (!readInstallValue("InstType", REG_DWORD, &installType, sizeof installType)) return false;
    closeInstallKey();
    return true;
}

// Each failing write has already closed the key, so only the success path closes it here.
bool SetupEngine::writeInstallRecord() {
    if (!createInstallKey(recordKey)) return false;
    if (!writeTextValue(*this, "Dir", installDir)) return false;
    if (!writeTextValue(*this, "CD", sourceDir)) return false;
    if (!writeInstallValue("InstType", REG_DWORD, &installType, sizeof installType)) return false;
    closeInstallKey();
    return true;
}

// An empty path would name HKEY_LOCAL_MACHINE itself.
bool SetupEngine::deleteInstallRecord(const char* keyPath) {
    if (keyPath[0] == '\0') return false;
    LONG result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath);
    // ERROR_FILE_NOT_FOUND is accepted too, so deleting the same key twice succeeds both times.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool SetupEngine::openInstallKey(const char* keyPath) {
    // A key left open by an earlier call is closed first, so only one key is held at a time.
    closeInstallKey();
    if (keyPath[0] == '\0' || RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS,
                                            &installKey) != ERROR_SUCCESS) {
        // installKey is reset because a failed open need not leave it null, and the value calls
        // test it.
        installKey = nullptr;
        return false;
    }
    return true;
}

bool SetupEngine::createInstallKey(const char* keyPath) {
    closeInstallKey();
    // Whether the key was made or opened is not used: both are written the same way.
    DWORD disposition;
    if (keyPath[0] == '\0' ||
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &installKey, &disposition) != ERROR_SUCCESS) {
        installKey = nullptr;
        return false;
    }
    return true;
}

void SetupEngine::closeInstallKey() {
    if (!installKey) return;
    RegCloseKey(installKey);
    installKey = nullptr;
}

// A text read into a field is always terminated inside it: a value too long for the field, or
// one whose bytes the platform left undefined, leaves the field empty rather than cut.
bool SetupEngine::readInstallValue(const char* name, DWORD type, void* buffer, DWORD bufferSize) {
    DWORD storedType = REG_NONE;
    DWORD size = bufferSize;
    auto* bytes = static_cast<BYTE*>(buffer);
    LONG result = installKey
                      ? RegQueryValueExA(installKey, name, nullptr, &storedType, bytes, &size)
                      : ERROR_INVALID_HANDLE;
    bool read = result == ERROR_SUCCESS;
    // A stored text with no zero in its bytes gets one at size when room is left. With size equal
    // to bufferSize there is no room, so the field is emptied and the read fails. Example: 12
    // bytes in a 260-byte field are ended at byte 12.
    if (type == REG_SZ && read && !memchr(bytes, '\0', size)) {
        read = size < bufferSize;
        bytes[read ? size : 0] = '\0';
    } else if (type == REG_SZ && result == ERROR_MORE_DATA) {
        bytes[0] = '\0';
    }
    // A failed read closes the key, which ends the record read that called it.
    if (!read) closeInstallKey();
    return read;
}

bool SetupEngine::writeInstallValue(const char* name, DWORD type, const void* data,
                                    DWORD byteCount) {
    bool written =
        installKey && RegSetValueExA(installKey, name, 0, type, static_cast<const BYTE*>(data),
                                     byteCount) == ERROR_SUCCESS;
    // As with reads, a failed write closes the key and ends the record write.
    if (!written) closeInstallKey();
    return written;
}
