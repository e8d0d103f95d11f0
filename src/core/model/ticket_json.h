#pragma once

#include "model/models.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

// The JSON forms shared by every machine-readable output: `quillet decode`,
// the headless mode's lines and the control API.

// {"lines":[{"text","align","bold","widthScale","heightScale","underline","inverted"}],
//  "cut","notes":[…],"rasters":[{"width","height","data" (base64)}]}
nlohmann::ordered_json ticketToJson(const DecodedTicket &ticket);

// {"id","type","label","paperMm","host","port","target","address","mode","ticketCount"}
nlohmann::ordered_json printerToJson(const FakePrinter &printer);
// The same as text, written directly (the event stream sends one per print).
std::string printerJson(const FakePrinter &printer);

// A journal entry as compact JSON text:
// {"seq","time","printerId","printerLabel","printerType","ok","note" (or null),
//  "byteCount","firstLine","ticket" (as ticketToJson),"hex"[,"raw" (base64)]},
// escaped as dumpJson escapes. Written straight into one string: no tree of
// values, pictures encoded to base64 in place, long strings copied whole
// where they need no escaping. "raw" only with `withRaw`.
std::string jobJson(const PrintJob &job, bool withRaw = false);
// About the length of that text, known before it is made.
size_t jobJsonSize(const PrintJob &job, bool withRaw = false);
// Takes one piece of a text made in pieces; false stops the making.
using JsonPieces = std::function<bool(std::string_view)>;
// The same text as jobJson, handed to `emit` in pieces of a few hundred KiB
// in order, never whole: for large entries, whose text would otherwise be
// several times the print. False when `emit` refused a piece.
bool writeJobJson(const PrintJob &job, bool withRaw, const JsonPieces &emit);

// ISO 8601 in local time with its offset and microseconds:
// "2026-12-15T20:45:13.123456+04:00".
std::string isoTime(JobTime time);

// Compact UTF-8 text; text that is not valid UTF-8 is replaced, never thrown on.
std::string dumpJson(const nlohmann::ordered_json &value);
