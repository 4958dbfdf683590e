// The engine record: construction, start-up with the source search, the lists and teardown.
#include "engine/setup_engine.h"

#include <cstring>

#include "engine/text.h"

// Its fields start at the header's defaults; initialise fills in the rest.
SetupEngine setupEngine;

namespace {

// DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR and any other type fall to DriveNone, which the source search
// skips like every class except DriveCdRom.
DriveClass driveClassOf(UINT driveType) {
    switch (driveType) {
        case DRIVE_FIXED: return DriveFixed;
        case DRIVE_CDROM: return DriveCdRom;
        case DRIVE_REMOVABLE: return DriveRemovable;
        case DRIVE_RAMDISK: return DriveRamDisk;
        case DRIVE_REMOTE: return DriveNetwork;
        default: return DriveNone;
    }
}

// A text that does not fit a path field leaves the field empty rather than cut.
void copyPath(char (&field)[MAX_PATH], const char* text) {
    formatText(field, MAX_PATH, "%s", text);
}

}  // namespace

void SetupEngine::initialise(const char* const* installList, const char* const* updateList,
                             const char* const* labelList, HWND mainWindow, HWND ownerWindow,
                             const char* makerName, const char* productTitle,
                             const char* productFolder, const char* recordKey,
                             uint32_t requiredMegabytes) {
    this->mainWindow = mainWindow;
    this->ownerWindow = ownerWindow;
    this->requiredMegabytes = requiredMegabytes;
    // Each list is rebuilt as a fresh copy in 32-byte slots, after the previous list is freed.
    installFiles = copyStringList(installFiles, installList);
    updateFiles = copyStringList(updateFiles, updateList);
    volumeLabels = copyStringList(volumeLabels, labelList);
    copyPath(this->makerName, makerName);
    copyPath(this->productTitle, productTitle);
    copyPath(this->productFolder, productFolder);
    copyPath(this->recordKey, recordKey);
    // installFiles is already copied, so slot 0 exists even for an empty list; it is then the
    // empty end slot.
    locateSource(productFolder, installFiles[kProgramSlot]);
    // An unknown source stays empty: a bare "\productFolder" would name another folder.
    if (sourceDir[0] != '\0') {
        char source[MAX_PATH];
        // Both the CD root and the program's folder get productFolder appended, so "D:" becomes
        // "D:\<productFolder>".
        formatText(source, sizeof source, "%s\\%s", sourceDir, productFolder);
        copyPath(sourceDir, source);
    }
    // installed is 1 only when every value of the record was read. A record that reads whole also
    // replaces the located sourceDir with the stored one.
    installed = readInstallRecord() ? 1 : 0;
}

void SetupEngine::locateSource(const char* productFolder, const char* exeName) {
    char root[] = "c:\\";
    char label[MAX_PATH] = "";
    // The 24 drives run root[0] from 'c' to 'z'; a and b are never probed.
    for (int drive = 0; drive < 24; ++drive, ++root[0]) {
        if (classifyDrive(root, label, sizeof label) != DriveCdRom) continue;
        for (int32_t i = 0; i < volumeLabelCount; ++i) {
            if (strcmp(label, volumeLabels[i]) != 0) continue;
            // sourceDir holds only the drive while probing. A probe that fails leaves it to be
            // overwritten by the next match or by the fallback.
            formatText(sourceDir, sizeof sourceDir, "%c:", root[0]);
            char probe[MAX_PATH];
            if (!formatText(probe, sizeof probe, "%s\\%s\\%s", sourceDir, productFolder, exeName)) {
                continue;
            }
            // The program file must open for reading, so a disc with the right label but other
            // contents is passed over.
            if (FILE* file = fopen(probe, "r")) {
                fclose(file);
                return;
            }
        }
    }
    // A path cut short by the buffer would be another program's folder.
    if (GetModuleFileNameA(nullptr, sourceDir, MAX_PATH) >= MAX_PATH) sourceDir[0] = '\0';
    // Cutting at the last separator leaves the program's folder: "C:\Setup\setup.exe" gives
    // "C:\Setup".
    if (char* separator = lastSeparator(sourceDir)) *separator = '\0';
    copyPath(moduleDir, sourceDir);
}

// The class comes from the drive type alone. The label is a separate read that fails, for
// instance, on a drive with no disc.
DriveClass SetupEngine::classifyDrive(const char* rootPath, char* labelOut, size_t labelOutSize) {
    DriveClass driveClass = driveClassOf(GetDriveTypeA(rootPath));
    char label[256] = "";
    char fileSystem[256];
    DWORD serialNumber, maxComponentLength, flags;
    if (GetVolumeInformationA(rootPath, label, sizeof label, &serialNumber, &maxComponentLength,
                              &flags, fileSystem, sizeof fileSystem)) {
        copyTextCut(labelOut, labelOutSize, label);
    }
    return driveClass;
}

StringList SetupEngine::copyStringList(StringList oldList, const char* const* configList) {
    freeStringList(oldList);
    // count ends as the number of entries plus one. For {"a.exe", "b.dat", nullptr} it is 3, and
    // the third slot, standing for the null, keeps the empty text that ends the list.
    size_t count = 1;
    while (configList[count - 1]) ++count;
    StringList list = new char*[count];
    for (size_t i = 0; i < count; ++i) {
        list[i] = new char[kStringSlotSize];
        list[i][0] = '\0';
        if (configList[i]) copyTextCut(list[i], kStringSlotSize, configList[i]);
    }
    return list;
}

// Deletes the slots up to the first empty one, then that slot and the array itself.
void freeStringList(StringList list) {
    if (!list) return;
    size_t i = 0;
    while (list[i][0] != '\0') delete[] list[i++];
    delete[] list[i];
    delete[] list;
}

void SetupEngine::release() {
    freeStringList(installFiles);
    freeStringList(updateFiles);
    freeStringList(volumeLabels);
    // Closes the key if a record call left it open.
    closeInstallKey();
}

// After initialise, sourceDir is the source folder with productFolder appended, or the stored CD
// value when a record was read.
void SetupEngine::getSourceDir(char* buffer, size_t bufferSize) {
    copyTextCut(buffer, bufferSize, sourceDir);
}

void SetupEngine::setProgressControl(int32_t controlId) { progressControlId = controlId; }

// installType is what writeInstallRecord stores as InstType. firstIndex and endIndex bound the
// entries the background copy takes, and kWholeList means up to the end of the list.
void SetupEngine::setInstallType(DWORD installType, int32_t firstIndex, int32_t endIndex) {
    this->installType = installType;
    this->firstIndex = firstIndex;
    this->endIndex = endIndex;
}

void SetupEngine::setRequiredMegabytes(uint32_t megabytes) { requiredMegabytes = megabytes; }

// An atomic load, so other threads may ask while a copy runs.
bool SetupEngine::isCopying() const { return copying == 1; }
