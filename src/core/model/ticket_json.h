#pragma once

#include "models.h"

#include <nlohmann/json.hpp>

#include <string>

// The JSON forms shared by every machine-readable output: `quillet decode`,
// the headless mode's lines and the control API.

// {"lines":[{"text","align","bold","widthScale","heightScale","underline","inverted"}],
//  "cut","notes":[…],"rasters":[{"width","height","data" (base64)}]}
nlohmann::ordered_json ticketToJson(const DecodedTicket &ticket);

// {"id","type","label","paperMm","host","port","target","address","mode","ticketCount"}
nlohmann::ordered_json printerToJson(const FakePrinter &printer);

// A journal entry:
// {"seq","time","printerId","printerLabel","printerType","ok","note" (or null),
//  "byteCount","firstLine","ticket" (as ticketToJson),"hex"[,"raw" (base64)]};
// "raw" only with `withRaw`.
nlohmann::ordered_json jobToJson(const PrintJob &job, bool withRaw = false);

// The same as compact text, as dumpJson writes them.
std::string jobJson(const PrintJob &job, bool withRaw = false);
// About the length of that text, known before it is made.
size_t jobJsonSize(const PrintJob &job, bool withRaw = false);
std::string printerJson(const FakePrinter &printer);

// ISO 8601 in local time with its offset and microseconds:
// "2026-12-15T20:45:13.123456+04:00".
std::string isoTime(JobTime time);

// Compact UTF-8 text; text that is not valid UTF-8 is replaced, never thrown on.
std::string dumpJson(const nlohmann::ordered_json &value);
