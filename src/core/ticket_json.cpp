#include "ticket_json.h"

using nlohmann::ordered_json;

ordered_json ticketToJson(const DecodedTicket &ticket)
{
    ordered_json lines = ordered_json::array();
    for (const DecodedLine &line : ticket.lines()) {
        lines.push_back({{"text", line.text().toStdString()},
                         {"align", line.align().toStdString()},
                         {"bold", line.bold()},
                         {"widthScale", line.widthScale()},
                         {"heightScale", line.heightScale()},
                         {"underline", line.underline()},
                         {"inverted", line.inverted()}});
    }
    ordered_json notes = ordered_json::array();
    for (const QString &note : ticket.notes())
        notes.push_back(note.toStdString());
    ordered_json rasters = ordered_json::array();
    for (const RasterImage &raster : ticket.rasters()) {
        rasters.push_back({{"width", raster.width()},
                           {"height", raster.height()},
                           {"data", raster.data().toBase64().toStdString()}});
    }
    return {{"lines", std::move(lines)},
            {"cut", ticket.cut()},
            {"notes", std::move(notes)},
            {"rasters", std::move(rasters)}};
}
