#pragma once

// Waits that keep the Qt event loop of the calling thread turning (the main thread in this program).
// Handlers that run during a wait may change anything the waiting code reads afterwards; waits may nest.
// Without a QCoreApplication there is no loop to turn: both functions log one line and return at once.

// Returns once `seconds` have passed, serving posted events, timers and sockets meanwhile. 0, negative or
// NaN seconds give at most one pass of the loop, without waiting; more than 10^9 seconds waits forever.
void sleep_main_loop(double seconds);

// Runs one pass of the event loop, waiting at most 0.1 seconds for something to arrive.
void run_idle_loop();
