// The identifiers of the tests' status dialog, shared by its template and the tests: only
// #defines, so that the resource compiler reads it too.
#ifndef ENGINE_TESTS_STATUS_DIALOG_IDS_H
#define ENGINE_TESTS_STATUS_DIALOG_IDS_H

#include "engine/status_lines.h"

#define IDD_STATUS_TEST 901
#define IDC_STATUS_PROGRESS 1005

#endif
