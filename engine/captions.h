// The captions of the program's message boxes, which the engine and the dialogs share.
#pragma once

inline constexpr char kWarningCaption[] = "確認";
inline constexpr char kCompletionCaption[] = "終了";
