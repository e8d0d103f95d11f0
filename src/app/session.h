#pragma once

#include "start_options.h"

class ControlApi;
class PrinterHub;

// Sets the hub up as the command line asks, binds the control API when it is
// asked for and makes SIGINT and SIGTERM end the event loop. False after
// saying on standard error why Quillet cannot start.
bool startServing(PrinterHub &hub, ControlApi &api, const StartOptions &options);

// Headless mode: the hub and the control API without a window. Every journal
// entry is one JSON line on standard output; diagnostics go to standard error.
int runHeadless(const StartOptions &options);
