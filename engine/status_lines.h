// The main dialog's two status lines, which the engine writes and the dialog templates place.
// The resource compiler reads this header too, so it holds nothing but definitions.
#ifndef ENGINE_STATUS_LINES_H
#define ENGINE_STATUS_LINES_H

#define IDC_STATUS_FILE 1019
#define IDC_STATUS_TIME 1021

#endif
