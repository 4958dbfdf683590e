// A fresh machine with the product's tables, for the engine's tests: the stand-in's on Linux,
// the real one under Wine (see engine/tests/machine.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/setup_engine.h"
#include "engine/tests/machine.h"
#include "engine/text.h"
#include "front/config.h"

using testbed::TestMachine;

// The product's install record key in an engine, as start-up hands it over.
inline void giveRecordKey(SetupEngine& engine) {
    copyTextCut(engine.recordKey, sizeof engine.recordKey, registryKey);
}

// Whether an engine of its own reads the product's install record whole.
inline bool recordReads() {
    SetupEngine fresh;
    giveRecordKey(fresh);
    return fresh.readInstallRecord();
}

struct EngineTest : testing::Test {
#ifndef _WIN32
    // The program lives in C:\Game unless a test says otherwise; on Windows it is the test
    // program, wherever that is.
    EngineTest() {
        standin::setModulePath(machine.path("drive_c/Game/update.exe"));
        giveRecordKey(engine);
    }
#else
    EngineTest() { giveRecordKey(engine); }
#endif
    ~EngineTest() override {
        engine.release();
#ifndef _WIN32
        standin::setModulePath("");
#endif
    }

    void initialise() {
        engine.initialise(installList(), updateFiles, volumeLabels, nullptr, nullptr, makerName,
                          productTitle, productFolder, registryKey, requiredMegabytesSetting);
    }

    TestMachine machine;
    SetupEngine engine;
};

// Tests of what only the stand-in can play: drives and labels from its drives file, injected
// failures, a program path of the test's choosing. Built on Linux only.
#ifndef _WIN32
struct StandinOnlyEngineTest : EngineTest {};
#endif
