#pragma once

#include "start_options.h"

class ControlApi;
class PrinterHub;

// The hub as the command line asks for it: the address mode first, so the
// defaults already get its addresses, then the default printers, then the
// printers asked for. Returns the hub's message when a printer cannot be made.
QString setUpHub(PrinterHub &hub, const StartOptions &options);

// Binds the control API when the options ask for it; false after saying why
// on standard error.
bool startApi(ControlApi &api, const StartOptions &options);

// Ends the event loop on SIGINT or SIGTERM, so that every listener closes.
void quitOnTerminationSignals();

// Headless mode: the hub and the control API without a window. Every journal
// entry is one JSON line on standard output; diagnostics go to standard error.
int runHeadless(const StartOptions &options);
