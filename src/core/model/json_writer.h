#pragma once

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <utility>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// Writes compact JSON text, the program's one way of making JSON: UTF-8 as
// it is, '"' and '\\' escaped, control characters as \b \f \n \r \t or
// \u00xx. Commas between members and items are written by the writer.
//
// A large text (a print of many megabytes) can be handed on in pieces
// instead of being kept whole.
class JsonWriter
{
public:
    // Takes one piece of the text; false stops the writing.
    using Pieces = std::function<bool(std::string_view)>;

    JsonWriter() = default;
    // Hands the text to `sink` whenever about `piece` bytes are made.
    JsonWriter(Pieces sink, size_t piece) : m_emit(std::move(sink)), m_piece(piece) {}

    JsonWriter &beginObject() { return open('{'); }
    JsonWriter &endObject() { return close('}'); }
    JsonWriter &beginArray() { return open('['); }
    JsonWriter &endArray() { return close(']'); }
    // A member's name: plain ASCII that needs no escaping, as the program's
    // own names are.
    JsonWriter &key(std::string_view name);

    // A string from UTF-8 text, which must be valid UTF-8.
    JsonWriter &value(std::string_view utf8);
    JsonWriter &value(QByteArrayView utf8) { return value(std::string_view(utf8.data(), size_t(utf8.size()))); }
    JsonWriter &value(const char *utf8) { return value(std::string_view(utf8)); }
    JsonWriter &value(const std::string &utf8) { return value(std::string_view(utf8)); }
    JsonWriter &value(const QString &text);
    JsonWriter &value(qint64 number);
    JsonWriter &value(int number) { return value(qint64(number)); }
    JsonWriter &value(bool flag);
    JsonWriter &null();
    // Bytes as a base64 string.
    JsonWriter &base64(QByteArrayView bytes);
    // A value that is JSON text already.
    JsonWriter &jsonText(std::string_view text);
    // A value that was read as JSON (nlohmann's parser is the one reader).
    JsonWriter &json(const nlohmann::json &value);

    // The text made, for a writer without pieces.
    std::string take() { return std::move(m_out); }
    // Hands on what is left; false when a piece was refused.
    bool finish();
    // False once a piece was refused: the rest need not be made.
    bool ok() const { return m_ok; }

private:
    JsonWriter &open(char bracket);
    JsonWriter &close(char bracket);
    void separate();
    void escaped(std::string_view utf8);
    void handOn();

    std::string m_out;
    Pieces m_emit;
    size_t m_piece = 0;
    bool m_comma = false; // a value came last: the next one needs a comma
    bool m_ok = true;
};

// A flat object of a few members, as the control API and the bridge answer.
using JsonScalar = std::variant<std::nullptr_t, bool, qint64, int, std::string_view, QString>;
std::string jsonObject(std::initializer_list<std::pair<std::string_view, JsonScalar>> members);
