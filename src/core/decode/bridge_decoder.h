#pragma once

#include "model/models.h"

#include <QByteArrayView>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Turns the JSON `content` array of a bridge print request into a ticket.
// Forgiving by design: unknown kinds print as text, missing keys take their
// defaults, elements that are not objects are skipped.
class BridgeDecoder
{
public:
    BridgeDecoder() = delete;

    // One feed item adds at most this many blank lines, and one ticket at most
    // maxFeedLinesPerTicket of them, so a hostile `lines` value or a body full
    // of feed items cannot exhaust memory. Both are far above any real receipt.
    static constexpr qint64 maxFeedLinesPerItem = 255;
    static constexpr qint64 maxFeedLinesPerTicket = 65536;
    // Lines and notes one ticket keeps, as for ESC/POS; the lines past the
    // limit are counted in a note.
    static constexpr qsizetype maxLines = 65536;
    static constexpr qsizetype maxNotes = 65536;

    // Decodes `content`, which must be a JSON array (std::invalid_argument
    // otherwise). Throws std::domain_error when a `lines` value cannot be
    // represented as an integer (such as 1e999); nothing else fails.
    static TicketPtr decode(const nlohmann::json &content);

    // The content decoded one item at a time, as a parser meets them.
    class Stream
    {
    public:
        Stream();
        ~Stream();
        // Items that are not objects are skipped. Throws std::domain_error
        // as decode() does.
        void add(const nlohmann::json &item);
        // The same for an object given as its members in the order they came.
        void add(const std::vector<std::pair<std::string, nlohmann::json>> &members);
        TicketPtr finish();

    private:
        friend class BridgeDecoder;
        struct State;
        std::unique_ptr<State> d;
    };

    // A bridge request body read as the bridge reads it. The body must be
    // UTF-8 and, when not empty, is a JSON object (any other text reads as
    // {}). `content` is decoded while the body is parsed and its items are
    // dropped as soon as they are decoded, so that a body of a million
    // items never exists as one tree.
    struct Request
    {
        bool malformed = false;        // not UTF-8, or a `target` that is not a string
        bool contentMalformed = false; // a `content` that is not an array, or an undecodable item
        std::optional<QString> target; // absent or null: none
        TicketPtr ticket;              // of `content`; the empty ticket when absent or null
    };
    static Request readRequest(QByteArrayView body);

    // The text form of a value: strings as they are, integers as digits, other
    // numbers in their shortest round-trip form with a decimal point or an
    // exponent (2.0 -> "2.0", 1e2 -> "100.0"), booleans as true/false, objects
    // and arrays as compact JSON. Null gives "".
    static QString textOf(const nlohmann::json &value);

    // Character size of a text item, 1 or 2, from `size`, `height` or `scale`.
    static int sizeOf(const nlohmann::json &item);

    // "left", "center" or "right", from `align` or `alignment`.
    static QString alignOf(const nlohmann::json &item);
};
