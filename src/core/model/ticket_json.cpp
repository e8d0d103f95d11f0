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

std::string isoTime(JobTime time)
{
    constexpr qint64 perSecond = 1000000;
    const qint64 micros = time.time_since_epoch().count();
    // Floor division, so times before 1970 keep a positive fraction.
    const qint64 seconds = micros / perSecond - (micros % perSecond < 0 ? 1 : 0);
    const qint64 fraction = micros - seconds * perSecond;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1.%2%3%4:%5")
        .arg(local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
        .arg(fraction, 6, 10, QLatin1Char('0'))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

std::string dumpJson(const ordered_json &value)
{
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

ordered_json jobToJson(const PrintJob &job, bool withRaw)
{
    ordered_json out = {{"seq", job.seq()},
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
    if (withRaw)
        out["raw"] = job.raw().toBase64().toStdString();
    return out;
}

std::string jobJson(const PrintJob &job, bool withRaw)
{
    return dumpJson(jobToJson(job, withRaw));
}

size_t jobJsonSize(const PrintJob &job, bool withRaw)
{
    // Texts a byte a character, as receipts are mostly ASCII; the first line
    // is in the entry twice; a row of the hex dump takes about 80 characters.
    const DecodedTicket &ticket = *job.ticket();
    size_t expected = 400 + 80 * (size_t(job.hexHead().size()) + 15) / 16 + 110 * size_t(ticket.lines().size());
    for (const DecodedLine &line : ticket.lines())
        expected += size_t(line.textSize());
    if (!ticket.lines().isEmpty())
        expected += size_t(ticket.lines().first().textSize());
    for (const QString &note : ticket.notes())
        expected += size_t(note.size()) + 4;
    for (const RasterImage &raster : ticket.rasters())
        expected += size_t(raster.data().size() + 2) / 3 * 4 + 64;
    if (withRaw)
        expected += size_t(job.raw().size() + 2) / 3 * 4 + 10;
    return expected;
}

std::string printerJson(const FakePrinter &printer)
{
    return dumpJson(printerToJson(printer));
}
