// Ending on termination signals (SIGTERM, SIGINT, SIGHUP) cleanly.
//  - watchTerminationSignals(cleanEndSeconds): from now on the three signals
//    only set a flag; the programs' loops, the setup dialog and the message
//    boxes look at it and end the program the normal way (desktop mode
//    restored, exit hooks run). Call it before SDL starts, so that SDL leaves
//    the signals alone. The clean end is given cleanEndSeconds (0: no limit):
//    a program still running then (stuck on a display that does not answer,
//    a stopped X server) is ended by the first signal's default action, as is
//    one that receives a second signal of the three while it ends. Either
//    says so in one line on stderr; nothing more is cleaned up then.
//  - onForcedEnd(hook): `hook` runs, inside a signal handler, just before
//    such a forced end (one hook; it may only make async-signal-safe calls).
//  - terminationRequested: one of the signals has arrived.
//  - terminationSignal: the number of the first that arrived (0 before).
//  - terminationWakeFd: a descriptor that turns readable when a signal
//    arrives and stays readable, for loops that wait on descriptors;
//    -1 before watchTerminationSignals.
#pragma once

// Long enough for the live programs' own clean end (closing the window, the
// clipboard hand-over of at most 2 s), also under sanitizers on a loaded machine.
constexpr int kCleanEndSeconds = 10;

void watchTerminationSignals(int cleanEndSeconds = kCleanEndSeconds);
void onForcedEnd(void (*hook)());
bool terminationRequested();
int terminationSignal();
int terminationWakeFd();
