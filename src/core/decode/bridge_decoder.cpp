#include "decode/bridge_decoder.h"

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

// What the plain reader below keeps of a value: scalars as they are, and of
// an object or an array only that it is one.
struct PlainValue
{
    enum class Kind : quint8 { null, boolean, unsignedInteger, integer, floating, string, container };
    Kind kind = Kind::null;
    bool boolean = false;
    quint64 unsignedInteger = 0;
    qint64 integer = 0;
    double floating = 0;
    std::string_view text; // a string's UTF-8, its escapes undone
};

// An object of the content array, its members in the order they came.
struct PlainItem
{
    struct Member
    {
        std::string_view key;
        PlainValue value;
    };
    std::vector<Member> members;
};

// The plain reader leaves this value to the general parser.
struct NotPlain
{
};

// The value of key, or nullptr when the key is absent or null. Of a repeated
// key the last value counts, as the general parser keeps it.
const PlainValue *valueOf(const PlainItem &item, std::string_view key)
{
    for (auto it = item.members.rbegin(); it != item.members.rend(); ++it) {
        if (it->key == key)
            return it->value.kind == PlainValue::Kind::null ? nullptr : &it->value;
    }
    return nullptr;
}

// The same questions, put to either kind of value.
bool isTrueValue(const json &value)
{
    return value.is_boolean() && value.get<bool>();
}

bool isTrueValue(const PlainValue &value)
{
    return value.kind == PlainValue::Kind::boolean && value.boolean;
}

bool isNumber(const json &value)
{
    return value.is_number();
}

bool isNumber(const PlainValue &value)
{
    using Kind = PlainValue::Kind;
    return value.kind == Kind::unsignedInteger || value.kind == Kind::integer || value.kind == Kind::floating;
}

std::optional<quint64> unsignedOf(const json &value)
{
    if (!value.is_number_unsigned())
        return std::nullopt;
    return value.get<json::number_unsigned_t>();
}

std::optional<quint64> unsignedOf(const PlainValue &value)
{
    if (value.kind != PlainValue::Kind::unsignedInteger)
        return std::nullopt;
    return value.unsignedInteger;
}

// A signed integer; the general parser keeps non-negative ones unsigned.
std::optional<qint64> integerOf(const json &value)
{
    if (!value.is_number_integer() || value.is_number_unsigned())
        return std::nullopt;
    return value.get<json::number_integer_t>();
}

std::optional<qint64> integerOf(const PlainValue &value)
{
    if (value.kind != PlainValue::Kind::integer)
        return std::nullopt;
    return value.integer;
}

double doubleOf(const json &value)
{
    return value.get<double>();
}

double doubleOf(const PlainValue &value)
{
    using Kind = PlainValue::Kind;
    return value.kind == Kind::unsignedInteger ? double(value.unsignedInteger)
           : value.kind == Kind::integer       ? double(value.integer)
                                               : value.floating;
}

QString textOfValue(const json &value)
{
    return BridgeDecoder::textOf(value);
}

// As BridgeDecoder::textOf; an object or an array as text is left to the
// general parser, which keeps their members.
QString textOfValue(const PlainValue &value)
{
    switch (value.kind) {
    case PlainValue::Kind::null:
        return QString();
    case PlainValue::Kind::string:
        return QString::fromUtf8(value.text.data(), qsizetype(value.text.size()));
    case PlainValue::Kind::boolean:
        return value.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case PlainValue::Kind::integer:
        return QString::number(value.integer);
    case PlainValue::Kind::unsignedInteger:
        return QString::number(value.unsignedInteger);
    case PlainValue::Kind::floating:
        return QString::fromStdString(doubleText(value.floating));
    case PlainValue::Kind::container:
        break;
    }
    throw NotPlain{};
}

template<typename Item>
auto firstOf(const Item &item, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        if (const auto *value = valueOf(item, key))
            return value;
    }
    return decltype(valueOf(item, ""))(nullptr);
}

template<typename Value>
QString textOrEmpty(const Value *value)
{
    return value ? textOfValue(*value) : QString();
}

// Only the JSON boolean true counts; "true" and 1 do not.
template<typename Item>
bool isTrue(const Item &item, std::string_view key)
{
    const auto *value = valueOf(item, key);
    return value && isTrueValue(*value);
}

// A value's text in lower case, as the words of an item (its type, its
// alignment, its size) are told by; those words are ASCII. A plain string
// that is short ASCII itself, as POS clients send them, is lowered in place,
// byte by byte, which gives what QString::toLower() gives for it; any other
// value is lowered that way. Absent, it is empty.
class LoweredText
{
public:
    template<typename Value>
    explicit LoweredText(const Value *value)
    {
        if (value)
            m_text = textOfValue(*value).toLower();
    }
    explicit LoweredText(const PlainValue *value)
    {
        if (!value)
            return;
        if (value->kind == PlainValue::Kind::string && value->text.size() <= sizeof m_bytes) {
            m_ascii = true;
            for (const char c : value->text) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    m_ascii = false;
                    break;
                }
                m_bytes[m_size++] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            }
            if (m_ascii)
                return;
        }
        m_text = textOfValue(*value).toLower();
    }

    // Whether the text is `word` (lower-case ASCII).
    bool is(std::string_view word) const
    {
        return m_ascii ? ascii() == word : m_text == QLatin1StringView(word.data(), qsizetype(word.size()));
    }
    bool contains(std::string_view word) const
    {
        return m_ascii ? ascii().find(word) != std::string_view::npos
                       : m_text.contains(QLatin1StringView(word.data(), qsizetype(word.size())));
    }

private:
    std::string_view ascii() const { return std::string_view(m_bytes, m_size); }

    bool m_ascii = false;
    char m_bytes[32];
    size_t m_size = 0;
    QString m_text;
};

DecodedLine plainLine(QString text, const QString &align)
{
    return DecodedLine(std::move(text), align, false, 1, 1, false, false);
}

// The number of blank lines of a feed item, within 0 and the per-item bound.
template<typename Item>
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

template<typename Item>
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

template<typename Item>
const QString &alignOfItem(const Item &item)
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
    template<typename Item>
    void add(const Item &item);
};

BridgeDecoder::Stream::Stream() : d(std::make_unique<State>()) {}

BridgeDecoder::Stream::~Stream() = default;

template<typename Item>
void BridgeDecoder::Stream::State::add(const Item &item)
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

namespace {

// Reads a request body the way nlohmann's parser and the content callback
// read it, in one pass and without building values, for the bodies POS
// clients send: any JSON whose content items hold only scalars (an item's
// object or array is read only as far as it is never looked at). Whatever it
// does not know to the byte, it leaves to the general parser by throwing
// NotPlain: a syntax error, a number that is not an exact integer or a double
// in range, nesting deeper than maxDepth, an item of more than maxMembers
// members, an item's container that the decoding looks at. The body has been
// checked to be UTF-8.
class PlainReader
{
public:
    // Called for each object of the content array; a content key starts the
    // content over.
    struct Sink
    {
        virtual void contentStarts() = 0;
        virtual void item(const PlainItem &item) = 0;

    protected:
        ~Sink() = default;
    };

    enum class Shape : quint8 { absent, null, string, array, other };

    PlainReader(QByteArrayView body, Sink &sink) : m_at(body.data()), m_end(body.data() + body.size()), m_sink(sink)
    {
    }

    // The last target and content of the root object, as the general parser
    // keeps a repeated key's last value.
    Shape target = Shape::absent;
    std::string targetText;
    Shape content = Shape::absent;

    void read()
    {
        if (m_end - m_at >= 3 && std::string_view(m_at, 3) == "\xEF\xBB\xBF")
            m_at += 3;
        skipSpace();
        expect('{');
        skipSpace();
        if (!take('}')) {
            std::list<std::string> unescapedKey; // one at a time: only compared
            do {
                unescapedKey.clear();
                skipSpace();
                const std::string_view key = string(&unescapedKey);
                skipSpace();
                expect(':');
                skipSpace();
                if (key == "content")
                    content = readContent();
                else if (key == "target")
                    target = readTarget();
                else
                    skipValue(1);
                skipSpace();
            } while (take(','));
            expect('}');
        }
        skipSpace();
        if (m_at != m_end)
            throw NotPlain{};
    }

private:
    static constexpr int maxDepth = 64;
    static constexpr size_t maxMembers = 256;

    const char *m_at;
    const char *m_end;
    Sink &m_sink;
    PlainItem m_item;
    std::list<std::string> m_unescaped; // an item's strings that had escapes

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    char peek() const
    {
        if (m_at == m_end)
            throw NotPlain{};
        return *m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    void expect(char c)
    {
        if (!take(c))
            throw NotPlain{};
    }

    void expectWord(std::string_view word)
    {
        if (size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            throw NotPlain{};
        m_at += word.size();
    }

    unsigned hex4()
    {
        if (m_end - m_at < 4)
            throw NotPlain{};
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                                   : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                   : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                          : 16;
            if (digit > 15)
                throw NotPlain{};
            value = value * 16 + digit;
        }
        return value;
    }

    static void appendUtf8(std::string &out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    // A string's text, pointing into the body when it has no escapes, else
    // into a string of `unescaped`; without it the string is only checked
    // (and the text of one with escapes is not kept).
    std::string_view string(std::list<std::string> *unescaped)
    {
        expect('"');
        const char *start = m_at;
        while (m_at != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return std::string_view(start, size_t(m_at - 1 - start));
            }
            if (c == '\\')
                break;
            if (c < 0x20)
                throw NotPlain{};
            ++m_at;
        }
        std::string scratch;
        std::string &out = unescaped ? unescaped->emplace_back(start, m_at) : scratch;
        for (;;) {
            const unsigned char c = static_cast<unsigned char>(peek());
            ++m_at;
            if (c == '"')
                return unescaped ? std::string_view(out) : std::string_view();
            if (c < 0x20)
                throw NotPlain{};
            if (c != '\\') {
                out += char(c);
                continue;
            }
            const char escape = peek();
            ++m_at;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t unit = hex4();
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    throw NotPlain{};
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    expect('\\');
                    expect('u');
                    const char32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        throw NotPlain{};
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, unit);
                break;
            }
            default:
                throw NotPlain{};
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void digits()
    {
        if (m_at == m_end || !isDigit(*m_at))
            throw NotPlain{};
        while (m_at != m_end && isDigit(*m_at))
            ++m_at;
    }

    // A number as the general parser types it: without a fraction or an
    // exponent an unsigned integer, or a signed one when it has a minus;
    // otherwise a double.
    PlainValue number()
    {
        const char *start = m_at;
        take('-');
        if (!take('0'))
            digits();
        bool floating = false;
        if (take('.')) {
            digits();
            floating = true;
        }
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            digits();
            floating = true;
        }
        PlainValue value;
        std::from_chars_result read{};
        if (floating) {
            value.kind = PlainValue::Kind::floating;
            read = std::from_chars(start, m_at, value.floating);
        } else if (*start == '-') {
            value.kind = PlainValue::Kind::integer;
            read = std::from_chars(start, m_at, value.integer);
        } else {
            value.kind = PlainValue::Kind::unsignedInteger;
            read = std::from_chars(start, m_at, value.unsignedInteger);
        }
        // Out of range: the general parser makes a double of it, or an
        // infinity or a zero.
        if (read.ec != std::errc() || read.ptr != m_at)
            throw NotPlain{};
        return value;
    }

    // A value that is not an object or an array.
    PlainValue scalar(std::list<std::string> *unescaped)
    {
        PlainValue value;
        switch (peek()) {
        case '"':
            value.kind = PlainValue::Kind::string;
            value.text = string(unescaped);
            break;
        case 't':
            expectWord("true");
            value.kind = PlainValue::Kind::boolean;
            value.boolean = true;
            break;
        case 'f':
            expectWord("false");
            value.kind = PlainValue::Kind::boolean;
            break;
        case 'n':
            expectWord("null");
            break;
        default:
            value = number();
        }
        return value;
    }

    // Any value, only checked; `depth` is that of the value.
    void skipValue(int depth)
    {
        const char open = peek();
        if (open != '{' && open != '[') {
            scalar(nullptr);
            return;
        }
        if (depth >= maxDepth)
            throw NotPlain{};
        ++m_at;
        const char close = open == '{' ? '}' : ']';
        skipSpace();
        if (take(close))
            return;
        do {
            skipSpace();
            if (open == '{') {
                string(nullptr);
                skipSpace();
                expect(':');
                skipSpace();
            }
            skipValue(depth + 1);
            skipSpace();
        } while (take(','));
        expect(close);
    }

    Shape readTarget()
    {
        switch (peek()) {
        case '"': {
            std::list<std::string> unescaped;
            targetText = std::string(string(&unescaped));
            return Shape::string;
        }
        case 'n':
            expectWord("null");
            return Shape::null;
        default:
            skipValue(1);
            return Shape::other;
        }
    }

    Shape readContent()
    {
        if (peek() == 'n') {
            expectWord("null");
            return Shape::null;
        }
        if (peek() != '[') {
            skipValue(1);
            return Shape::other;
        }
        ++m_at;
        m_sink.contentStarts();
        skipSpace();
        if (take(']'))
            return Shape::array;
        do {
            skipSpace();
            if (peek() == '{')
                readItem();
            else
                skipValue(2);
            skipSpace();
        } while (take(','));
        expect(']');
        return Shape::array;
    }

    void readItem()
    {
        ++m_at;
        m_item.members.clear();
        m_unescaped.clear();
        skipSpace();
        if (!take('}')) {
            do {
                skipSpace();
                PlainItem::Member member;
                member.key = string(&m_unescaped);
                skipSpace();
                expect(':');
                skipSpace();
                if (peek() == '{' || peek() == '[') {
                    skipValue(3);
                    member.value.kind = PlainValue::Kind::container;
                } else {
                    member.value = scalar(&m_unescaped);
                }
                // An item of many members (a receipt's have a dozen) is left to
                // the general parser, which keeps a repeated key once.
                if (m_item.members.size() == maxMembers)
                    throw NotPlain{};
                m_item.members.push_back(member);
                skipSpace();
            } while (take(','));
            expect('}');
        }
        m_sink.item(m_item);
    }
};

} // namespace

BridgeDecoder::Request BridgeDecoder::readRequest(QByteArrayView body)
{
    return read(body, true);
}

BridgeDecoder::Request BridgeDecoder::readRequestGenerally(QByteArrayView body)
{
    return read(body, false);
}

BridgeDecoder::Request BridgeDecoder::read(QByteArrayView body, bool plainFirst)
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

    if (plainFirst) {
        struct Content final : PlainReader::Sink
        {
            std::optional<Stream> stream;
            bool itemFailed = false;
            void contentStarts() override
            {
                stream.emplace();
                itemFailed = false;
            }
            void item(const PlainItem &item) override
            {
                try {
                    stream->d->add(item);
                } catch (const std::domain_error &) {
                    itemFailed = true;
                }
            }
        } content;
        try {
            PlainReader reader(body, content);
            reader.read();
            request.readPlainly = true;
            using Shape = PlainReader::Shape;
            if (reader.target != Shape::absent && reader.target != Shape::null) {
                if (reader.target != Shape::string) {
                    request.malformed = true;
                    return request;
                }
                request.target = QString::fromUtf8(reader.targetText.data(), qsizetype(reader.targetText.size()));
            }
            if (reader.content != Shape::absent && reader.content != Shape::null) {
                if (reader.content != Shape::array || content.itemFailed)
                    request.contentMalformed = true;
                else
                    request.ticket = content.stream->finish();
            }
            return request;
        } catch (const NotPlain &) {
            // Read again below, from the start.
        }
    }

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
