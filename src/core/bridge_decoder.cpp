/*
 * Turns a JSON array of print items into a DecodedTicket of styled lines, notes and a cut flag.
 * decode walks the items in order and chooses a branch by each item's lower-cased type, while the
 * small helpers look up values under alternative keys and textOf renders whatever JSON value they
 * find as text. Loose input mostly falls back to defaults; content that is not an array, or a feed
 * count that is not finite, throws and yields no ticket. No state is kept between calls apart from
 * the constant alignment names.
 */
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

// Takes the first key present with a non-null value, so the order of keys is the order of
// preference: with size null and height 2, height is used. The pointer looks into item and lasts
// no longer than it.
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
    // Scientific form gives the shortest digits and the exponent apart, to be laid out again
    // below: 12.5 becomes 1.25e+01, hence digits 125 and exponent 1.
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
        // 1200 has digits 12 and exponent 3, so two zeros are added, giving 1200.0.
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
        // Floats go through doubleText so that nested numbers look as they do at top level. Other
        // scalars are dumped as JSON, so nested strings keep their quotes, and invalid UTF-8 is
        // replaced instead of throwing.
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
    // Unsigned is tested first because is_number_integer is true for it as well, and a count above
    // the signed range would turn negative there and be clamped to 0 instead of the limit.
    if (lines->is_number_unsigned())
        return qint64(std::min<json::number_unsigned_t>(lines->get<json::number_unsigned_t>(), limit));
    if (lines->is_number_integer())
        return std::clamp<qint64>(lines->get<json::number_integer_t>(), 0, limit);
    const double value = lines->get<double>();
    if (!std::isfinite(value))
        throw std::domain_error("feed item: `lines` is not a finite number");
    // Fractions are cut towards zero, so 2.9 feeds 2 lines and -0.5 none; clamping before the cast
    // keeps huge values within qint64.
    return qint64(std::clamp(std::trunc(value), 0.0, double(limit)));
}

} // namespace

// Strings come back bare, without quotes, and JSON null as a null QString; objects and arrays
// become compact JSON-like text from appendContainer.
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

// The answer is 1 or 2, whatever was asked for: a number of 2 or more gives 2, and text gives 2
// when it contains 2, large or big in upper or lower case. Only the first present key is looked
// at, so size "small" with height 2 gives 1.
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

// Matches loosely: text containing center or right counts, as do the codes 1 and 2 whether sent as
// integer or text, because textOf turns both into the same string. Anything else falls back to
// left.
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

TicketPtr BridgeDecoder::decode(const json &content)
{
    if (!content.is_array())
        throw std::invalid_argument("content is not a JSON array");

    QList<DecodedLine> lines;
    QStringList notes;
    bool cut = false;
    // Shared by all feed items of the ticket, on top of the per-item bound in feedCount; once it
    // is spent, further feeds add no lines while other items are still decoded.
    qint64 feedBudget = maxFeedLinesPerTicket;

    for (const json &item : content) {
        if (!item.is_object())
            continue;
        const json *type = valueOf(item, "type");
        const QString kind = type ? textOf(*type).toLower() : QStringLiteral("text");

        if (kind == u"feed" || kind == u"blank" || kind == u"newline") {
            const qint64 n = std::min(feedCount(item), feedBudget);
            for (qint64 i = 0; i < n; ++i)
                lines.append(plainLine(QString(), leftText()));
            feedBudget -= n;
        } else if (kind == u"cut") {
            cut = true;
        } else if (kind == u"divider" || kind == u"line" || kind == u"rule") {
            lines.append(plainLine(QString(32, u'-'), leftText()));
        } else if (kind == u"qr" || kind == u"barcode") {
            const bool qr = kind == u"qr";
            const QString value = textOrEmpty(firstOf(item, {"data", "text"}));
            // The code is not drawn: a centred placeholder line carries its value, and the note
            // repeats it.
            lines.append(plainLine((qr ? QStringLiteral("[QR] ") : QStringLiteral("[BARKOD] ")) + value,
                                   centerText()));
            notes.append((qr ? QStringLiteral("QR kod: ") : QStringLiteral("Barkod: ")) + value);
        } else if (kind == u"row") {
            // Left and right are joined by two spaces, not padded to a paper width; a missing side
            // is left empty.
            const QString text = textOrEmpty(valueOf(item, "left")) + QStringLiteral("  ")
                                 + textOrEmpty(valueOf(item, "right"));
            lines.append(DecodedLine(text, leftText(), isTrue(item, "bold"), 1, 1, false, false));
        } else if (kind == u"image") {
            lines.append(plainLine(QStringLiteral("[ŞƏKİL]"), centerText()));
            notes.append(QStringLiteral("Şəkil/loqo"));
        } else {
            const int size = sizeOf(item);
            lines.append(DecodedLine(textOrEmpty(firstOf(item, {"text", "content"})), alignOf(item),
                                     isTrue(item, "bold"), size, size, isTrue(item, "underline"),
                                     false));
        }
    }
    return std::make_shared<const DecodedTicket>(std::move(lines), cut, std::move(notes),
                                                 QList<RasterImage>{});
}
