#pragma once

#include "models.h"

#include <nlohmann/json.hpp>

// The one JSON form of a ticket, shared by every machine-readable output:
// {"lines":[{"text","align","bold","widthScale","heightScale","underline","inverted"}],
//  "cut","notes":[…],"rasters":[{"width","height","data" (base64)}]}
nlohmann::ordered_json ticketToJson(const DecodedTicket &ticket);
