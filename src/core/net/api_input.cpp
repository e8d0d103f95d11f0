#include "net/api_input.h"

#include "decode/code_pages.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>

using nlohmann::json;

namespace {

constexpr int badRequest = 400;

json bodyObject(QByteArrayView body, std::initializer_list<const char *> fields)
{
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded())
        refuseRequest(badRequest, "the body is not valid JSON");
    if (!parsed.is_object())
        refuseRequest(badRequest, "the body must be a JSON object");
    for (const auto &item : parsed.items()) {
        const std::string &key = item.key();
        if (std::find_if(fields.begin(), fields.end(), [&](const char *field) { return key == field; }) == fields.end())
            refuseRequest(badRequest, "unknown field \"" + key + "\"");
    }
    return parsed;
}

std::optional<QString> stringField(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (!it->is_string())
        refuseRequest(badRequest, std::string("\"") + name + "\" must be a string");
    return QString::fromStdString(it->get<std::string>());
}

template<typename Enum>
std::optional<Enum> enumField(const json &object, const char *name, std::initializer_list<Enum> allowed)
{
    const std::optional<QString> text = stringField(object, name);
    if (!text)
        return std::nullopt;
    std::string choices;
    for (Enum value : allowed) {
        if (toText(value) == *text)
            return value;
        choices += (choices.empty() ? "" : ", ") + toText(value).toStdString();
    }
    refuseRequest(badRequest, std::string("\"") + name + "\" must be one of " + choices);
}

std::optional<PrinterProfile> profileField(const json &object, PrinterType type)
{
    const auto profile = enumField(object, "profile", {PrinterProfile::basic, PrinterProfile::faithful});
    if (profile && type == PrinterType::usb)
        refuseRequest(badRequest, "a USB printer has no profile");
    return profile;
}

std::optional<Emulation> emulationField(const json &object, PrinterType type)
{
    const auto emulation = enumField(object, "emulation", {Emulation::escpos, Emulation::star, Emulation::starImpact});
    if (emulation && type == PrinterType::usb)
        refuseRequest(badRequest, "a USB printer has no emulation");
    return emulation;
}

std::optional<QString> codePageField(const json &object, PrinterType type)
{
    const std::optional<QString> page = stringField(object, "codePage");
    if (!page)
        return std::nullopt;
    if (type == PrinterType::usb)
        refuseRequest(badRequest, "a USB printer has no code page");
    if (!CodePages::known(*page))
        refuseRequest(badRequest, "\"codePage\" must be one of " + CodePages::names().join(u", ").toStdString());
    return page;
}

std::optional<qint64> receiveBufferField(const json &object, PrinterType type)
{
    const auto it = object.find("receiveBuffer");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (type == PrinterType::usb)
        refuseRequest(badRequest, "a USB printer has no receive buffer");
    if (!it->is_number_integer() || it->get<qint64>() < 1 || it->get<qint64>() > FakePrinter::maxReceiveBuffer)
        refuseRequest(badRequest, "\"receiveBuffer\" must be a whole number of bytes from 1 to "
                                      + std::to_string(FakePrinter::maxReceiveBuffer));
    return it->get<qint64>();
}

} // namespace

void refuseRequest(int status, std::string message)
{
    throw ApiError{status, std::move(message)};
}

bool loopbackHost(QByteArrayView value)
{
    QByteArray name = value.trimmed().toByteArray().toLower();
    qsizetype portAt = -1;
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0)
            return false;
        portAt = close + 1 < name.size() ? close + 1 : -1;
    } else {
        portAt = name.lastIndexOf(':');
    }
    if (portAt >= 0) {
        const QByteArray port = name.mid(portAt + 1);
        if (name[portAt] != ':' || port.isEmpty()
            || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        name.truncate(portAt);
    }
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

bool isMediaType(QByteArrayView value, QByteArrayView type)
{
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.first(semicolon)).trimmed().toByteArray().toLower() == type;
}

bool isJsonContent(QByteArrayView value)
{
    return isMediaType(value, "application/json");
}

std::optional<qint64> decimal(QStringView text)
{
    if (text.isEmpty() || text.size() > 18
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return text.toLongLong();
}

NewPrinter readNewPrinter(QByteArrayView body)
{
    const json object =
        bodyObject(body, {"type", "label", "paperMm", "profile", "emulation", "codePage", "receiveBuffer"});
    const auto type = enumField(object, "type", {PrinterType::lan, PrinterType::usb});
    if (!type)
        refuseRequest(badRequest, "\"type\" is required: \"lan\" or \"usb\"");
    NewPrinter printer;
    printer.type = *type;
    if (const auto paper = object.find("paperMm"); paper != object.end()) {
        if (!paper->is_number_integer() || (*paper != 58 && *paper != 80))
            refuseRequest(badRequest, "\"paperMm\" must be 58 or 80");
        printer.paperMm = paper->get<qint64>();
    }
    printer.label = stringField(object, "label").value_or(QString());
    if (const auto profile = profileField(object, printer.type))
        printer.profile = *profile;
    printer.emulation = emulationField(object, printer.type);
    printer.codePage = codePageField(object, printer.type);
    printer.receiveBuffer = receiveBufferField(object, printer.type);
    return printer;
}

PrinterChange readPrinterChange(QByteArrayView body, PrinterType type)
{
    const json object =
        bodyObject(body, {"label", "mode", "profile", "emulation", "paper", "cover", "drawer", "codePage",
                          "receiveBuffer"});
    PrinterChange change;
    change.label = stringField(object, "label");
    if (change.label && change.label->trimmed().isEmpty())
        refuseRequest(badRequest, "\"label\" must not be blank");
    change.mode = enumField(object, "mode",
                            {PrinterMode::online, PrinterMode::offline, PrinterMode::drop, PrinterMode::slow});
    // As on the printers screen: dropping and slowness are LAN behaviours.
    if (change.mode && type == PrinterType::usb && *change.mode != PrinterMode::online
        && *change.mode != PrinterMode::offline)
        refuseRequest(badRequest, "a USB printer is either \"online\" or \"offline\"");
    change.profile = profileField(object, type);
    change.emulation = emulationField(object, type);
    change.paper = enumField(object, "paper", {PaperState::ok, PaperState::nearEnd, PaperState::out});
    change.cover = enumField(object, "cover", {CoverState::closed, CoverState::open});
    change.drawer = enumField(object, "drawer", {DrawerState::closed, DrawerState::open});
    if (type == PrinterType::usb && (change.paper || change.cover || change.drawer))
        refuseRequest(badRequest, "a USB printer has no paper, cover or drawer state");
    change.codePage = codePageField(object, type);
    change.receiveBuffer = receiveBufferField(object, type);
    return change;
}

AddressMode readAddressMode(QByteArrayView body)
{
    const auto mode = enumField(bodyObject(body, {"mode"}), "mode", {AddressMode::port, AddressMode::ip});
    if (!mode)
        refuseRequest(badRequest, "\"mode\" is required: \"port\" or \"ip\"");
    return *mode;
}

JournalQuery readJournalQuery(const QUrlQuery &query)
{
    JournalQuery out;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == u"printer") {
            out.printerId = decimal(value);
            if (!out.printerId)
                refuseRequest(badRequest, "\"printer\" must be a printer id");
        } else if (name == u"ok") {
            if (value != u"true" && value != u"false")
                refuseRequest(badRequest, "\"ok\" must be true or false");
            out.ok = value == u"true";
        } else if (name == u"since") {
            const std::optional<qint64> seq = decimal(value);
            if (!seq)
                refuseRequest(badRequest, "\"since\" must be a sequence number");
            out.since = *seq;
        } else if (name == u"before") {
            out.before = decimal(value);
            if (!out.before)
                refuseRequest(badRequest, "\"before\" must be a sequence number");
        } else if (name == u"limit") {
            const std::optional<qint64> limit = decimal(value);
            if (!limit || *limit < 1 || *limit > JournalQuery::maxLimit)
                refuseRequest(badRequest, "\"limit\" must be 1 to 2000");
            out.limit = int(*limit);
        } else {
            refuseRequest(badRequest, "unknown parameter \"" + name.toStdString() + "\"");
        }
    }
    return out;
}

qint64 readStreamSince(QByteArrayView lastEventId, const QUrlQuery &query)
{
    qint64 since = -1;
    if (!lastEventId.isEmpty())
        since = decimal(QString::fromLatin1(lastEventId.trimmed())).value_or(-1);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        const std::optional<qint64> seq = decimal(value);
        if (name != u"since" || !seq)
            refuseRequest(badRequest, "the only parameter is \"since\", a sequence number");
        since = *seq;
    }
    return since;
}
