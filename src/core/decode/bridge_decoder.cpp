#include "bridge_decoder.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

using nlohmann::json;

namespace {

const QString &leftText()
{
    static const QString text = QStringLiteral("left");
    return text;
}

const QString &centerText()
{
    static const QString text = QStringLiteral("center");
    return text;
}

const QString &rightText()
{
    static const QString text = QStringLiteral("right");
    return text;
}

// The value of key, or nullptr when the key is absent or null.
const json *valueOf(const json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return nullptr;
    return &*it;
}

const json *firstOf(const json &item, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (const json *value = valueOf(item, key))
            return value;
    }
    return nullptr;
}

QString textOrEmpty(const json *value)
{
    return value ? BridgeDecoder::textOf(*value) : QString();
}

// Shortest digits that read back as the same double, laid out as JavaScript
// does (plain digits for exponents from -6 to 20, else d.ddde±x), with ".0"
// added to whole numbers so the text still shows it was a fraction-capable number.
std::string doubleText(double value)
{
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    if (!std::isfinite(value)) // only from values built in code; JSON text has none
        return std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    char sci[32];
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    std::string text(sci, result.ptr);

    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    const size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    std::string digits = text.substr(0, e);
    if (digits.size() > 1)
        digits.erase(1, 1); // the decimal point after the first digit
    const int n = int(digits.size());

    std::string out;
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (n > 1)
            out += "." + digits.substr(1);
        out += exponent > 0 ? "e+" : "e-";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (exponent + 1 >= n) {
        out = digits + std::string(size_t(exponent + 1 - n), '0') + ".0";
    } else {
        out = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    }
    return sign + out;
}

// Objects and arrays as text are rare and only need to be readable; the depth
// bound keeps a deeply nested value from exhausting the stack.
void appendContainer(std::string &out, const json &value, int depth)
{
    constexpr int maxDepth = 16;
    if (!value.is_structured()) {
        out += value.is_number_float() ? doubleText(value.get<double>())
                                       : value.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    const bool object = value.is_object();
    out += object ? '{' : '[';
    if (depth >= maxDepth) {
        out += "…";
    } else {
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            if (object) {
                out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
                out += ':';
            }
            appendContainer(out, *it, depth + 1);
        }
    }
    out += object ? '}' : ']';
}

// Only the JSON boolean true counts; "true" and 1 do not.
bool isTrue(const json &item, const char *key)
{
    const json *value = valueOf(item, key);
    return value && value->is_boolean() && value->get<bool>();
}

DecodedLine plainLine(QString text, const QString &align)
{
    return DecodedLine(std::move(text), align, false, 1, 1, false, false);
}

// The number of blank lines of a feed item, within 0 and the per-item bound.
qint64 feedCount(const json &item)
{
    constexpr qint64 limit = BridgeDecoder::maxFeedLinesPerItem;
    const json *lines = valueOf(item, "lines");
    if (!lines || !lines->is_number())
        return 1;
    if (lines->is_number_unsigned())
        return qint64(std::min<json::number_unsigned_t>(lines->get<json::number_unsigned_t>(), limit));
    if (lines->is_number_integer())
        return std::clamp<qint64>(lines->get<json::number_integer_t>(), 0, limit);
    const double value = lines->get<double>();
    if (!std::isfinite(value))
        throw std::domain_error("feed item: `lines` is not a finite number");
    return qint64(std::clamp(std::trunc(value), 0.0, double(limit)));
}

} // namespace

QString BridgeDecoder::textOf(const json &value)
{
    switch (value.type()) {
    case json::value_t::null:
        return QString();
    case json::value_t::string: {
        const auto &s = value.get_ref<const json::string_t &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case json::value_t::number_integer:
        return QString::number(value.get<json::number_integer_t>());
    case json::value_t::number_unsigned:
        return QString::number(value.get<json::number_unsigned_t>());
    case json::value_t::number_float:
        return QString::fromStdString(doubleText(value.get<double>()));
    default: {
        std::string out;
        appendContainer(out, value, 0);
        return QString::fromStdString(out);
    }
    }
}

int BridgeDecoder::sizeOf(const json &item)
{
    const json *value = firstOf(item, {"size", "height", "scale"});
    if (value && value->is_number())
        return value->get<double>() >= 2 ? 2 : 1;
    const QString s = textOrEmpty(value).toLower();
    if (s.contains(u'2') || s.contains(u"large") || s.contains(u"big"))
        return 2;
    return 1;
}

QString BridgeDecoder::alignOf(const json &item)
{
    const json *value = firstOf(item, {"align", "alignment"});
    const QString s = value ? textOf(*value).toLower() : leftText();
    if (s.contains(u"center") || s == u"1")
        return centerText();
    if (s.contains(u"right") || s == u"2")
        return rightText();
    return leftText();
}

struct BridgeDecoder::Stream::State
{
    QList<DecodedLine> lines;
    QStringList notes;
    bool cut = false;
    qint64 feedBudget = maxFeedLinesPerTicket;
    qint64 droppedLines = 0;
    qint64 droppedNotes = 0;

    // Past the limit a line is only counted, so it is not even built.
    template<typename Make>
    void addLine(Make make)
    {
        if (lines.size() >= maxLines)
            ++droppedLines;
        else
            lines.append(make());
    }

    void addNote(QString note)
    {
        if (notes.size() >= maxNotes)
            ++droppedNotes;
        else
            notes.append(std::move(note));
    }
};

BridgeDecoder::Stream::Stream() : d(std::make_unique<State>()) {}

BridgeDecoder::Stream::~Stream() = default;

void BridgeDecoder::Stream::add(const json &item)
{
    if (!item.is_object())
        return;
    const json *type = valueOf(item, "type");
    const QString kind = type ? textOf(*type).toLower() : QStringLiteral("text");

    if (kind == u"feed" || kind == u"blank" || kind == u"newline") {
        const qint64 n = std::min(feedCount(item), d->feedBudget);
        for (qint64 i = 0; i < n; ++i)
            d->addLine([] { return plainLine(QString(), leftText()); });
        d->feedBudget -= n;
    } else if (kind == u"cut") {
        d->cut = true;
    } else if (kind == u"divider" || kind == u"line" || kind == u"rule") {
        d->addLine([] { return plainLine(QString(32, u'-'), leftText()); });
    } else if (kind == u"qr" || kind == u"barcode") {
        const bool qr = kind == u"qr";
        const QString value = textOrEmpty(firstOf(item, {"data", "text"}));
        d->addLine([&] {
            return plainLine((qr ? QStringLiteral("[QR] ") : QStringLiteral("[BARKOD] ")) + value, centerText());
        });
        d->addNote((qr ? QStringLiteral("QR kod: ") : QStringLiteral("Barkod: ")) + value);
    } else if (kind == u"row") {
        d->addLine([&] {
            const QString text =
                textOrEmpty(valueOf(item, "left")) + QStringLiteral("  ") + textOrEmpty(valueOf(item, "right"));
            return DecodedLine(text, leftText(), isTrue(item, "bold"), 1, 1, false, false);
        });
    } else if (kind == u"image") {
        d->addLine([] { return plainLine(QStringLiteral("[ŞƏKİL]"), centerText()); });
        d->addNote(QStringLiteral("Şəkil/loqo"));
    } else {
        d->addLine([&] {
            const int size = sizeOf(item);
            return DecodedLine(textOrEmpty(firstOf(item, {"text", "content"})), alignOf(item), isTrue(item, "bold"),
                               size, size, isTrue(item, "underline"), false);
        });
    }
}

TicketPtr BridgeDecoder::Stream::finish()
{
    if (d->droppedLines > 0)
        d->addNote(QStringLiteral("... (+%1 sətir daha)").arg(d->droppedLines));
    if (d->droppedNotes > 0)
        d->notes.append(QStringLiteral("... (+%1 qeyd daha)").arg(d->droppedNotes));
    return std::make_shared<const DecodedTicket>(std::move(d->lines), d->cut, std::move(d->notes),
                                                 QList<RasterImage>{});
}

TicketPtr BridgeDecoder::decode(const json &content)
{
    if (!content.is_array())
        throw std::invalid_argument("content is not a JSON array");
    Stream stream;
    for (const json &item : content)
        stream.add(item);
    return stream.finish();
}

BridgeDecoder::Request BridgeDecoder::readRequest(QByteArrayView body)
{
    Request request;
    request.ticket = DecodedTicket::empty();
    // Checked, not converted: the parser reads the bytes themselves.
    if (!body.isValidUtf8()) {
        request.malformed = true;
        return request;
    }
    // Nothing, or a byte order mark alone, asks for nothing.
    if (body.isEmpty() || body == QByteArrayView("\xEF\xBB\xBF"))
        return request;

    // The root object's keys are met at depth 1, the items of its `content`
    // array at depth 2. A repeated `content` key starts the content over,
    // as the later value of a repeated key wins.
    std::optional<Stream> content;
    bool inContent = false;
    bool itemFailed = false;
    std::string key;
    const json::parser_callback_t callback = [&](int depth, json::parse_event_t event, json &parsed) {
        using Event = json::parse_event_t;
        if (depth == 1 && event == Event::key) {
            key = parsed.get<std::string>();
        } else if (depth == 1 && event == Event::array_start && key == "content") {
            content.emplace();
            inContent = true;
            itemFailed = false;
        } else if (depth == 1 && event == Event::array_end) {
            inContent = false;
        } else if (inContent && depth == 2
                   && (event == Event::object_end || event == Event::array_end || event == Event::value)) {
            try {
                content->add(parsed);
            } catch (const std::domain_error &) {
                itemFailed = true;
            }
            return false; // decoded: the tree keeps no trace of it
        }
        return true;
    };
    const json parsed = json::parse(body.begin(), body.end(), callback, false);
    if (!parsed.is_object())
        return request;

    if (const auto it = parsed.find("target"); it != parsed.end() && !it->is_null()) {
        if (!it->is_string()) {
            request.malformed = true;
            return request;
        }
        request.target = QString::fromStdString(it->get<std::string>());
    }
    if (const auto it = parsed.find("content"); it != parsed.end() && !it->is_null()) {
        if (!it->is_array() || !content || itemFailed)
            request.contentMalformed = true;
        else
            request.ticket = content->finish();
    }
    return request;
}
