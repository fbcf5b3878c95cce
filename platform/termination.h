// Ending on termination signals (SIGTERM, SIGINT, SIGHUP) cleanly.
//  - watchTerminationSignals: from now on the three signals only set a flag;
//    the programs' loops, the setup dialog and the message boxes look at it
//    and end the program the normal way (desktop mode restored, exit hooks
//    run). Call it before SDL starts, so that SDL leaves the signals alone.
//  - terminationRequested: one of the signals has arrived.
//  - terminationSignal: the number of the first that arrived (0 before).
//  - terminationWakeFd: a descriptor that turns readable when a signal
//    arrives and stays readable, for loops that wait on descriptors;
//    -1 before watchTerminationSignals.
#pragma once

void watchTerminationSignals();
bool terminationRequested();
int terminationSignal();
int terminationWakeFd();
