#include "decode/bridge_decoder.h"

#include "model/json_writer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
const json *valueOf(const json &item, std::string_view key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return nullptr;
    return &*it;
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
        out += value.is_number_float() ? doubleText(value.get<double>()) : JsonWriter().json(value).take();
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
                out += JsonWriter().value(std::string_view(it.key())).take();
                out += ':';
            }
            appendContainer(out, *it, depth + 1);
        }
    }
    out += object ? '}' : ']';
}

bool isTrueValue(const json &value)
{
    return value.is_boolean() && value.get<bool>();
}

bool isNumber(const json &value)
{
    return value.is_number();
}

std::optional<quint64> unsignedOf(const json &value)
{
    if (!value.is_number_unsigned())
        return std::nullopt;
    return value.get<json::number_unsigned_t>();
}

// A signed integer; the general parser keeps non-negative ones unsigned.
std::optional<qint64> integerOf(const json &value)
{
    if (!value.is_number_integer() || value.is_number_unsigned())
        return std::nullopt;
    return value.get<json::number_integer_t>();
}

double doubleOf(const json &value)
{
    return value.get<double>();
}

QString textOfValue(const json &value)
{
    return BridgeDecoder::textOf(value);
}

const json *firstOf(const json &item, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        if (const auto *value = valueOf(item, key))
            return value;
    }
    return nullptr;
}

QString textOrEmpty(const json *value)
{
    return value ? textOfValue(*value) : QString();
}

// Only the JSON boolean true counts; "true" and 1 do not.
bool isTrue(const json &item, std::string_view key)
{
    const auto *value = valueOf(item, key);
    return value && isTrueValue(*value);
}

// A value's text in lower case, as the words of an item (its type, its
// alignment, its size) are told by; those words are ASCII. Absent, it is
// empty.
class LoweredText
{
public:
    explicit LoweredText(const json *value)
    {
        if (value)
            m_text = textOfValue(*value).toLower();
    }

    // Whether the text is `word` (lower-case ASCII).
    bool is(std::string_view word) const { return m_text == QLatin1StringView(word.data(), qsizetype(word.size())); }
    bool contains(std::string_view word) const
    {
        return m_text.contains(QLatin1StringView(word.data(), qsizetype(word.size())));
    }

private:
    QString m_text;
};

DecodedLine plainLine(QString text, const QString &align)
{
    return DecodedLine(std::move(text), align, false, 1, 1, false, false);
}

// The number of blank lines of a feed item, within 0 and the per-item bound.
qint64 feedCount(const json &item)
{
    constexpr qint64 limit = BridgeDecoder::maxFeedLinesPerItem;
    const auto *lines = valueOf(item, "lines");
    if (!lines || !isNumber(*lines))
        return 1;
    if (const std::optional<quint64> count = unsignedOf(*lines))
        return qint64(std::min<quint64>(*count, limit));
    if (const std::optional<qint64> count = integerOf(*lines))
        return std::clamp<qint64>(*count, 0, limit);
    const double value = doubleOf(*lines);
    if (!std::isfinite(value))
        throw std::domain_error("feed item: `lines` is not a finite number");
    return qint64(std::clamp(std::trunc(value), 0.0, double(limit)));
}

int sizeOfItem(const json &item)
{
    const auto *value = firstOf(item, {"size", "height", "scale"});
    if (value && isNumber(*value))
        return doubleOf(*value) >= 2 ? 2 : 1;
    const LoweredText s(value);
    if (s.contains("2") || s.contains("large") || s.contains("big"))
        return 2;
    return 1;
}

const QString &alignOfItem(const json &item)
{
    const LoweredText s(firstOf(item, {"align", "alignment"}));
    if (s.contains("center") || s.is("1"))
        return centerText();
    if (s.contains("right") || s.is("2"))
        return rightText();
    return leftText();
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
    return sizeOfItem(item);
}

QString BridgeDecoder::alignOf(const json &item)
{
    return alignOfItem(item);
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

    // One object of the content.
    void add(const json &item);
};

BridgeDecoder::Stream::Stream() : d(std::make_unique<State>()) {}

BridgeDecoder::Stream::~Stream() = default;

void BridgeDecoder::Stream::State::add(const json &item)
{
    // Without a type, an item is text: no word below is empty.
    const LoweredText kind(valueOf(item, "type"));

    if (kind.is("feed") || kind.is("blank") || kind.is("newline")) {
        const qint64 n = std::min(feedCount(item), feedBudget);
        for (qint64 i = 0; i < n; ++i)
            addLine([] { return plainLine(QString(), leftText()); });
        feedBudget -= n;
    } else if (kind.is("cut")) {
        cut = true;
    } else if (kind.is("divider") || kind.is("line") || kind.is("rule")) {
        addLine([] { return plainLine(QString(32, u'-'), leftText()); });
    } else if (kind.is("qr") || kind.is("barcode")) {
        const bool qr = kind.is("qr");
        const QString value = textOrEmpty(firstOf(item, {"data", "text"}));
        addLine([&] {
            return plainLine((qr ? QStringLiteral("[QR] ") : QStringLiteral("[BARKOD] ")) + value, centerText());
        });
        addNote((qr ? QStringLiteral("QR kod: ") : QStringLiteral("Barkod: ")) + value);
    } else if (kind.is("row")) {
        addLine([&] {
            const QString text =
                textOrEmpty(valueOf(item, "left")) + QStringLiteral("  ") + textOrEmpty(valueOf(item, "right"));
            return DecodedLine(text, leftText(), isTrue(item, "bold"), 1, 1, false, false);
        });
    } else if (kind.is("image")) {
        addLine([] { return plainLine(QStringLiteral("[ŞƏKİL]"), centerText()); });
        addNote(QStringLiteral("Şəkil/loqo"));
    } else {
        addLine([&] {
            const int size = sizeOfItem(item);
            return DecodedLine(textOrEmpty(firstOf(item, {"text", "content"})), alignOfItem(item), isTrue(item, "bold"),
                               size, size, isTrue(item, "underline"), false);
        });
    }
}

void BridgeDecoder::Stream::add(const json &item)
{
    if (item.is_object())
        d->add(item);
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
    // Checked, not converted: the parsers read the bytes themselves.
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
