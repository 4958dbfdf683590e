// What reaches a program from outside on Linux, played as Windows tells it to a program.
#pragma once

namespace standin::ui {

// From now on SIGINT closes the program's top-level windows (WM_CLOSE), as closing its window
// from outside does, and SIGTERM and SIGHUP end its session: the user is gone, each top-level
// window is asked WM_QUERYENDSESSION and, when all agree, told WM_ENDSESSION, after which the
// process ends with code 0. Without a window to tell, a close ends the program's message loop
// and the session's end ends the process. The messages reach the windows' thread through its
// queue, one signal after another, so a second signal never cuts the first one's work short.
// A closed output no longer ends the program (SIGPIPE is ignored): its writes fail instead. A
// SIGHUP that was ignored when the program started (nohup) stays ignored.
// Call once, from the thread that runs WinMain, before the front end starts.
void startOutsideEvents();

}  // namespace standin::ui
