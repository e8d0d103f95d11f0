#pragma once

#include "model/json_writer.h"
#include "model/models.h"

#include <string>

// The JSON forms shared by every machine-readable output: `quillet decode`,
// the headless mode's lines and the control API.

// {"lines":[{"text","align","bold","widthScale","heightScale","underline","inverted"}],
//  "cut","notes":[…],"rasters":[{"width","height","data" (base64)}]}; a faithful
// line adds "font" (when not A), "colour":2 (in a printer's second colour) and
// "spans" (when its style changes within it).
void writeTicket(JsonWriter &out, const DecodedTicket &ticket);
std::string ticketJson(const DecodedTicket &ticket);

// {"id","type","label","paperMm","host","port","target","address","mode","ticketCount"}; a LAN
// printer adds "profile","paper","cover","drawer","codePage","statusRequests","receiveBuffer","heldBytes".
void writePrinter(JsonWriter &out, const FakePrinter &printer);
std::string printerJson(const FakePrinter &printer);

// A journal entry:
// {"seq","time","printerId","printerLabel","printerType","ok","note" (or null),
//  "byteCount","firstLine","ticket" (as writeTicket),"hex"[,"raw" (base64)]};
// "raw" only with `withRaw`.
void writeJob(JsonWriter &out, const PrintJob &job, bool withRaw = false);
std::string jobJson(const PrintJob &job, bool withRaw = false);
// About the length of that text, known before it is made.
size_t jobJsonSize(const PrintJob &job, bool withRaw = false);

// ISO 8601 in local time with its offset and microseconds:
// "2026-12-15T20:45:13.123456+04:00".
std::string isoTime(JobTime time);
