// The install record written by the engine's own writer, for tests that begin with the product
// installed.
#pragma once

#include "engine/setup_engine.h"
#include "engine/text.h"

// Dir, CD and InstType under key as an install leaves them; false when the record could not be
// written.
inline bool writeInstallRecordAsEngine(const char* key, const char* installDir,
                                       const char* sourceDir, DWORD installType) {
    SetupEngine engine;
    copyTextCut(engine.recordKey, sizeof engine.recordKey, key);
    copyTextCut(engine.installDir, sizeof engine.installDir, installDir);
    copyTextCut(engine.sourceDir, sizeof engine.sourceDir, sourceDir);
    engine.installType = installType;
    return engine.writeInstallRecord();
}
