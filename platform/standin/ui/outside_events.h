// What reaches a program from outside on Linux, played as Windows tells it to a program.
#pragma once

namespace standin::ui {

// From now on SIGINT (Ctrl-C), SIGTERM and SIGHUP end the program's session, as a user who logs
// off does: the user is gone at once (every open dialog, box and folder-browse dialog ends as
// for a user who walked away, and commands still to come are dropped), each top-level window is
// asked WM_QUERYENDSESSION and, when all agree, told WM_ENDSESSION, after which the process ends
// with code 0. The messages reach the windows' thread through its queue, one signal after
// another, so a second signal never cuts the first one's work short. A closed output no longer
// ends the program (SIGPIPE is ignored): its writes fail instead. A SIGHUP that was ignored when
// the program started (nohup) stays ignored.
// Call once, from the thread that runs WinMain, before any other thread starts: the signals are
// blocked in every thread and taken only where the program chooses.
void startOutsideEvents();

// Takes the signals that have come and not been taken yet. A front end calls it after it has read
// the user's input and before it acts on it, so that a signal sent before the input was written
// is taken first and the input finds the user gone; the input is read on a thread of its own, and
// the signal would otherwise race it.
void takeArrivedSignals();

}  // namespace standin::ui
