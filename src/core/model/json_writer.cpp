#include "model/json_writer.h"

#include <QByteArray>

#include <charconv>

namespace {

// What a long string or a picture's data is written in when the text goes
// on in pieces.
constexpr size_t stretch = size_t(48) << 10;

bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

} // namespace

JsonWriter &JsonWriter::open(char bracket)
{
    separate();
    m_out += bracket;
    m_comma = false;
    return *this;
}

JsonWriter &JsonWriter::close(char bracket)
{
    m_out += bracket;
    m_comma = true;
    handOn();
    return *this;
}

void JsonWriter::separate()
{
    if (m_comma)
        m_out += ',';
}

JsonWriter &JsonWriter::key(std::string_view name)
{
    separate();
    m_out += '"';
    m_out += name;
    m_out.append("\":", 2);
    m_comma = false;
    return *this;
}

JsonWriter &JsonWriter::value(std::string_view utf8)
{
    separate();
    m_out += '"';
    while (utf8.size() > stretch && m_ok) {
        escaped(utf8.substr(0, stretch));
        utf8.remove_prefix(stretch);
        handOn();
    }
    escaped(utf8);
    m_out += '"';
    m_comma = true;
    handOn();
    return *this;
}

JsonWriter &JsonWriter::value(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return value(QByteArrayView(utf8));
}

JsonWriter &JsonWriter::value(qint64 number)
{
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    m_out.append(digits, size_t(end - digits));
    m_comma = true;
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    separate();
    if (flag)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
    m_comma = true;
    return *this;
}

JsonWriter &JsonWriter::null()
{
    return jsonText("null");
}

JsonWriter &JsonWriter::jsonText(std::string_view text)
{
    separate();
    m_out += text;
    m_comma = true;
    handOn();
    return *this;
}

JsonWriter &JsonWriter::json(const nlohmann::json &value)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::object:
        beginObject();
        for (const auto &[name, member] : value.items()) {
            // A name that was read may need escaping, unlike the program's own.
            separate();
            m_out += '"';
            escaped(name);
            m_out.append("\":", 2);
            m_comma = false;
            json(member);
        }
        return endObject();
    case Type::array:
        beginArray();
        for (const nlohmann::json &item : value)
            json(item);
        return endArray();
    case Type::string: return this->value(std::string_view(value.get_ref<const std::string &>()));
    case Type::boolean: return this->value(value.get<bool>());
    case Type::number_integer: return this->value(value.get<qint64>());
    case Type::number_unsigned: {
        const auto number = value.get<quint64>();
        return jsonText(std::to_string(number));
    }
    case Type::number_float: {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.get<double>()).ptr;
        std::string text(digits, end);
        // A number read with a fraction keeps one.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0";
        return jsonText(text);
    }
    default: return null();
    }
}

JsonWriter &JsonWriter::base64(QByteArrayView bytes)
{
    separate();
    m_out += '"';
    // Whole groups of three bytes at a time, so that the parts join.
    constexpr qsizetype part = qsizetype(stretch / 3 * 3);
    for (qsizetype done = 0; done < bytes.size() && m_ok; done += part) {
        const QByteArray encoded = QByteArray::fromRawData(bytes.data() + done, std::min(part, bytes.size() - done))
                                       .toBase64();
        m_out.append(encoded.constData(), size_t(encoded.size()));
        handOn();
    }
    m_out += '"';
    m_comma = true;
    return *this;
}

void JsonWriter::escaped(std::string_view utf8)
{
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p < end) {
        const char *plain = p;
        while (plain < end && !needsEscape(static_cast<unsigned char>(*plain)))
            ++plain;
        m_out.append(p, size_t(plain - p));
        if (plain == end)
            return;
        const auto c = static_cast<unsigned char>(*plain);
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            m_out.append(code, 6);
        }
        }
        p = plain + 1;
    }
}

void JsonWriter::handOn()
{
    if (!m_emit || m_out.size() < m_piece)
        return;
    if (m_ok)
        m_ok = m_emit(m_out);
    m_out.clear();
}

bool JsonWriter::finish()
{
    if (m_emit && m_ok && !m_out.empty())
        m_ok = m_emit(m_out);
    m_out.clear();
    return m_ok;
}

std::string jsonObject(std::initializer_list<std::pair<std::string_view, JsonScalar>> members)
{
    JsonWriter out;
    out.beginObject();
    for (const auto &[name, member] : members) {
        out.key(name);
        std::visit(
            [&out](const auto &value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::nullptr_t>)
                    out.null();
                else
                    out.value(value);
            },
            member);
    }
    out.endObject();
    return out.take();
}
