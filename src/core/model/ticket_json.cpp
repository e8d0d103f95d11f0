#include "ticket_json.h"

#include <QDateTime>

#include <cstdlib>

using nlohmann::ordered_json;

ordered_json ticketToJson(const DecodedTicket &ticket)
{
    ordered_json lines = ordered_json::array();
    for (const DecodedLine &line : ticket.lines()) {
        ordered_json out = {{"text", line.text().toStdString()},
                            {"align", line.align().toStdString()},
                            {"bold", line.bold()},
                            {"widthScale", line.widthScale()},
                            {"heightScale", line.heightScale()},
                            {"underline", line.underline()},
                            {"inverted", line.inverted()}};
        // Only the faithful decoding sets these; the basic lines keep their shape.
        if (line.font() != 'A')
            out["font"] = std::string(1, line.font());
        if (!line.spans().isEmpty()) {
            ordered_json spans = ordered_json::array();
            for (const TextSpan &span : line.spans()) {
                spans.push_back({{"text", span.text.toStdString()},
                                 {"bold", span.bold},
                                 {"underline", span.underline},
                                 {"inverted", span.inverted},
                                 {"widthScale", span.widthScale},
                                 {"heightScale", span.heightScale},
                                 {"font", std::string(1, span.font)}});
            }
            out["spans"] = std::move(spans);
        }
        lines.push_back(std::move(out));
    }
    ordered_json notes = ordered_json::array();
    for (const QString &note : ticket.notes())
        notes.push_back(note.toStdString());
    ordered_json rasters = ordered_json::array();
    for (const RasterImage &raster : ticket.rasters()) {
        ordered_json out = {{"width", raster.width()},
                            {"height", raster.height()},
                            {"data", raster.data().toBase64().toStdString()}};
        if (raster.placed()) {
            out["line"] = raster.line();
            out["align"] = raster.align().toStdString();
        }
        rasters.push_back(std::move(out));
    }
    return {{"lines", std::move(lines)},
            {"cut", ticket.cut()},
            {"notes", std::move(notes)},
            {"rasters", std::move(rasters)}};
}

ordered_json printerToJson(const FakePrinter &printer)
{
    ordered_json out = {{"id", printer.id},
                        {"type", toText(printer.type).toStdString()},
                        {"label", printer.label.toStdString()},
                        {"paperMm", printer.paperMm},
                        {"host", printer.host.toStdString()},
                        {"port", printer.port},
                        {"target", printer.posTarget().toStdString()},
                        {"address", printer.address().toStdString()},
                        {"mode", toText(printer.mode).toStdString()},
                        {"ticketCount", printer.ticketCount}};
    // USB printers have no profile and no state of their own.
    if (printer.type == PrinterType::lan) {
        out["profile"] = toText(printer.profile).toStdString();
        out["paper"] = toText(printer.paper).toStdString();
        out["cover"] = toText(printer.cover).toStdString();
        out["drawer"] = toText(printer.drawer).toStdString();
        out["codePage"] = printer.codePage.toStdString();
        out["statusRequests"] = printer.statusRequests;
    }
    return out;
}

ordered_json jobToJson(const PrintJob &job)
{
    return {{"seq", job.seq()},
            {"time", isoTime(job.time())},
            {"printerId", job.printerId()},
            {"printerLabel", job.printerLabel().toStdString()},
            {"printerType", toText(job.printerType()).toStdString()},
            {"ok", job.ok()},
            {"note", job.note() ? ordered_json(job.note()->toStdString()) : ordered_json(nullptr)},
            {"byteCount", job.byteCount()},
            {"firstLine", job.firstLine().toStdString()},
            {"ticket", ticketToJson(*job.ticket())},
            {"hex", job.hex().toStdString()}};
}

std::string isoTime(JobTime time)
{
    constexpr qint64 perSecond = 1000000;
    const qint64 micros = time.time_since_epoch().count();
    // Floor division, so times before 1970 keep a positive fraction.
    const qint64 seconds = micros / perSecond - (micros % perSecond < 0 ? 1 : 0);
    const qint64 fraction = micros - seconds * perSecond;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    const int offsetMinutes = std::abs(offset) / 60;
    const QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                         + QStringLiteral(".%1%2%3:%4")
                               .arg(fraction, 6, 10, QLatin1Char('0'))
                               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                               .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
                               .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
    return text.toStdString();
}

std::string dumpJson(const ordered_json &value)
{
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
