// The status line of a background copy: the file being copied with a turning spinner, and the
// elapsed time, kept by the monitoring loop while a worker thread copies.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

constexpr size_t kCurrentNameSize = 1024;
// The spinner turns about eight times a second, whatever one pass of the monitoring loop costs.
constexpr DWORD kSpinnerTurnMilliseconds = 125;

// The spinner's glyphs in their order: ｜ ／ ― ＼.
extern const char* const spinnerGlyphs[4];

// What the monitoring loop shares with the worker and with the next run. The name of the file
// being copied is handed over under a lock (setCurrentName, currentNameCopy); the spinner shows
// spinnerGlyphs[spinnerIndex] and last turned at spinnerTurnedAt (timeGetTime).
extern std::atomic<uint32_t> spinnerIndex;
extern std::atomic<DWORD> spinnerTurnedAt;
extern std::atomic<DWORD> clockBase;
extern std::atomic<int32_t> elapsedHours;
extern std::atomic<int32_t> elapsedMinutes;
extern std::atomic<int32_t> elapsedSeconds;

// The worker takes another entry: the next pass writes the file line with its name.
void setCurrentName(const char* name);
// The name the worker last set (empty before a run's first entry), terminated within
// kCurrentNameSize; returns the count of names set so far, which tells one entry from the next.
uint32_t currentNameCopy(char (&out)[kCurrentNameSize]);

// One pass of the spinner and the clock: the file line is written when the worker has taken
// another entry since the last write, or with the next glyph once kSpinnerTurnMilliseconds have
// passed since the spinner last turned.
void updateStatusLine();
// Puts the text into line 0 (the file line, IDC_STATUS_FILE) or line 1 (the time line,
// IDC_STATUS_TIME) of the main dialog; other lines are none.
void setStatusText(const char* text, int line);
