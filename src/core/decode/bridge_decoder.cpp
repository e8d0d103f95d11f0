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

// An object of the content: its members in the order they came.
using Item = std::vector<std::pair<std::string, json>>;

Item itemOf(const json &object)
{
    Item item;
    for (auto it = object.begin(); it != object.end(); ++it)
        item.emplace_back(it.key(), *it);
    return item;
}

// The value of key, or nullptr when the key is absent or null. Of a repeated
// key the last value counts, as in a parsed object.
const json *valueOf(const Item &item, std::string_view key)
{
    for (auto it = item.rbegin(); it != item.rend(); ++it) {
        if (it->first == key)
            return it->second.is_null() ? nullptr : &it->second;
    }
    return nullptr;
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

const json *firstOf(const Item &item, std::initializer_list<std::string_view> keys)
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
bool isTrue(const Item &item, std::string_view key)
{
    const auto *value = valueOf(item, key);
    return value && isTrueValue(*value);
}

// A value's text in lower case, as the words of an item (its type, its
// alignment, its size) are told by; those words are ASCII. A string of
// ASCII, as POS clients send them, is lowered byte by byte, which gives
// what QString::toLower() gives for it; any other value is lowered that
// way. Absent, it is empty.
class LoweredText
{
public:
    explicit LoweredText(const json *value)
    {
        if (!value)
            return;
        if (value->is_string()) {
            const std::string &text = value->get_ref<const std::string &>();
            m_ascii = std::all_of(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (m_ascii) {
                m_bytes.reserve(text.size());
                for (const char c : text)
                    m_bytes += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
                return;
            }
        }
        m_text = textOfValue(*value).toLower();
    }

    // Whether the text is `word` (lower-case ASCII).
    bool is(std::string_view word) const
    {
        return m_ascii ? m_bytes == word : m_text == QLatin1StringView(word.data(), qsizetype(word.size()));
    }
    bool contains(std::string_view word) const
    {
        return m_ascii ? m_bytes.find(word) != std::string::npos
                       : m_text.contains(QLatin1StringView(word.data(), qsizetype(word.size())));
    }

private:
    bool m_ascii = false;
    std::string m_bytes;
    QString m_text;
};

// A value's text as UTF-8: a string's own bytes, anything else as textOf() gives it.
QByteArray utf8OrEmpty(const json *value)
{
    if (value && value->is_string())
        return QByteArray::fromStdString(value->get_ref<const std::string &>());
    return value ? textOfValue(*value).toUtf8() : QByteArray();
}

DecodedLine plainLine(QString text, const QString &align)
{
    return DecodedLine(std::move(text), align, false, 1, 1, false, false);
}

// The number of blank lines of a feed item, within 0 and the per-item bound.
qint64 feedCount(const Item &item)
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

int sizeOfItem(const Item &item)
{
    const auto *value = firstOf(item, {"size", "height", "scale"});
    if (value && isNumber(*value))
        return doubleOf(*value) >= 2 ? 2 : 1;
    const LoweredText s(value);
    if (s.contains("2") || s.contains("large") || s.contains("big"))
        return 2;
    return 1;
}

// 0 left, 1 center, 2 right, as DecodedLine numbers them.
int alignOfItem(const Item &item)
{
    const LoweredText s(firstOf(item, {"align", "alignment"}));
    if (s.contains("center") || s.is("1"))
        return 1;
    if (s.contains("right") || s.is("2"))
        return 2;
    return 0;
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
    return sizeOfItem(itemOf(item));
}

QString BridgeDecoder::alignOf(const json &item)
{
    return DecodedLine::alignText(alignOfItem(itemOf(item)));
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
    void add(const Item &item);
};

BridgeDecoder::Stream::Stream() : d(std::make_unique<State>()) {}

BridgeDecoder::Stream::~Stream() = default;

void BridgeDecoder::Stream::State::add(const Item &item)
{
    // Without a type, an item is text: no word below is empty.
    const LoweredText kind(valueOf(item, "type"));

    if (kind.is("feed") || kind.is("blank") || kind.is("newline")) {
        const qint64 n = std::min(feedCount(item), feedBudget);
        for (qint64 i = 0; i < n; ++i)
            addLine([] { return plainLine(QString(), DecodedLine::alignText(0)); });
        feedBudget -= n;
    } else if (kind.is("cut")) {
        cut = true;
    } else if (kind.is("divider") || kind.is("line") || kind.is("rule")) {
        addLine([] { return plainLine(QString(32, u'-'), DecodedLine::alignText(0)); });
    } else if (kind.is("qr") || kind.is("barcode")) {
        const bool qr = kind.is("qr");
        const QString value = textOrEmpty(firstOf(item, {"data", "text"}));
        addLine([&] {
            return plainLine((qr ? QStringLiteral("[QR] ") : QStringLiteral("[BARKOD] ")) + value, DecodedLine::alignText(1));
        });
        addNote((qr ? QStringLiteral("QR kod: ") : QStringLiteral("Barkod: ")) + value);
    } else if (kind.is("row")) {
        addLine([&] {
            const QByteArray text = utf8OrEmpty(valueOf(item, "left")) + "  " + utf8OrEmpty(valueOf(item, "right"));
            return DecodedLine(text, 0, -1, 0, isTrue(item, "bold"), 1, 1, false, false);
        });
    } else if (kind.is("image")) {
        addLine([] { return plainLine(QStringLiteral("[ŞƏKİL]"), DecodedLine::alignText(1)); });
        addNote(QStringLiteral("Şəkil/loqo"));
    } else {
        addLine([&] {
            const int size = sizeOfItem(item);
            return DecodedLine(utf8OrEmpty(firstOf(item, {"text", "content"})), 0, -1, alignOfItem(item),
                               isTrue(item, "bold"), size, size, isTrue(item, "underline"), false);
        });
    }
}

void BridgeDecoder::Stream::add(const json &item)
{
    if (item.is_object())
        d->add(itemOf(item));
}

void BridgeDecoder::Stream::add(const Item &members)
{
    d->add(members);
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

namespace {

// Reads a request body as nlohmann's parser meets its parts (its SAX
// interface): the root object's `target` and `content`, and each object of
// the content as a list of members, decoded as soon as it ends. No tree of
// the body is built; only a value nested inside an item is built whole.
class RequestReader final : public nlohmann::json_sax<json>
{
public:
    enum class Shape { absent, null, string, array, other };

    // The last `target` and `content` of the root object, as a parsed object
    // keeps a repeated key's last value.
    Shape target = Shape::absent;
    std::string targetText;
    Shape content = Shape::absent;
    std::optional<BridgeDecoder::Stream> stream; // of the last content array
    bool itemFailed = false;
    bool rootObject = false;

    bool null() override { return scalar(json()); }
    bool boolean(bool value) override { return scalar(json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return scalar(json(value)); }
    bool string(string_t &value) override { return scalar(json(std::move(value))); }
    bool binary(binary_t &) override { return scalar(json()); } // JSON text has none
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t &name) override
    {
        if (!m_nested.empty())
            m_nestedKey = std::move(name);
        else if (m_depth == 1)
            m_rootKey = std::move(name);
        else
            m_memberKey = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    bool inItem() const { return m_inContent && m_depth == 3 && m_itemOpen; }

    bool scalar(json value)
    {
        if (!m_nested.empty()) {
            place(std::move(value));
            return true;
        }
        if (m_depth == 0)
            return false; // the root is no object: nothing is asked
        if (m_depth == 1)
            rootValue(value.is_null() ? Shape::null : value.is_string() ? Shape::string : Shape::other, &value);
        else if (inItem())
            m_item.emplace_back(std::move(m_memberKey), std::move(value));
        return true;
    }

    bool open(bool object)
    {
        if (!m_nested.empty() || inItem()) {
            // A value inside an item, built whole: the decoding may read it as text.
            m_nested.push_back(place(object ? json::object() : json::array()));
        } else if (m_depth == 0) {
            if (!object)
                return false;
            rootObject = true;
        } else if (m_depth == 1) {
            rootValue(object ? Shape::other : Shape::array, nullptr);
        } else if (m_inContent && m_depth == 2 && object) {
            m_item.clear();
            m_itemOpen = true;
        }
        ++m_depth;
        return true;
    }

    bool close()
    {
        --m_depth;
        if (!m_nested.empty()) {
            m_nested.pop_back();
            return true;
        }
        if (m_inContent && m_depth == 2 && m_itemOpen) {
            m_itemOpen = false;
            try {
                stream->add(m_item);
            } catch (const std::domain_error &) {
                itemFailed = true;
            }
        } else if (m_depth == 1) {
            m_inContent = false;
        }
        return true;
    }

    // A value of the root object's key; `value` for a scalar.
    void rootValue(Shape shape, const json *value)
    {
        if (m_rootKey == "target") {
            target = shape;
            targetText = shape == Shape::string ? value->get<std::string>() : std::string();
        } else if (m_rootKey == "content") {
            content = shape;
            stream.reset();
            if (shape == Shape::array) {
                stream.emplace();
                itemFailed = false;
                m_inContent = true;
            }
        }
    }

    // Puts a value where the nested value being built takes it, or as the
    // item's member; returns where it now lies.
    json *place(json value)
    {
        if (m_nested.empty()) {
            m_item.emplace_back(std::move(m_memberKey), std::move(value));
            return &m_item.back().second;
        }
        json &parent = *m_nested.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json &member = parent[m_nestedKey];
        member = std::move(value);
        return &member;
    }

    int m_depth = 0;
    std::string m_rootKey;
    std::string m_memberKey;
    std::string m_nestedKey;
    bool m_inContent = false;
    bool m_itemOpen = false;
    Item m_item;
    std::vector<json *> m_nested; // the values being built inside an item, innermost last
};

} // namespace

BridgeDecoder::Request BridgeDecoder::readRequest(QByteArrayView body)
{
    Request request;
    request.ticket = DecodedTicket::empty();
    // Checked, not converted: the parser reads the bytes itself.
    if (!body.isValidUtf8()) {
        request.malformed = true;
        return request;
    }
    // Nothing, or a byte order mark alone, asks for nothing.
    if (body.isEmpty() || body == QByteArrayView("\xEF\xBB\xBF"))
        return request;

    RequestReader reader;
    if (!json::sax_parse(body.begin(), body.end(), &reader) || !reader.rootObject)
        return request;
    using Shape = RequestReader::Shape;
    if (reader.target != Shape::absent && reader.target != Shape::null) {
        if (reader.target != Shape::string) {
            request.malformed = true;
            return request;
        }
        request.target = QString::fromStdString(reader.targetText);
    }
    if (reader.content != Shape::absent && reader.content != Shape::null) {
        if (reader.content != Shape::array || reader.itemFailed)
            request.contentMalformed = true;
        else
            request.ticket = reader.stream->finish();
    }
    return request;
}
