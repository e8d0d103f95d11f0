#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <deque>
#include <utility>

// The head of one HTTP request, as the client sent it.
struct HttpHead
{
    QByteArray method;
    QByteArray target; // the request target exactly as sent, percent escapes and all
    int minorVersion = 1; // HTTP/1.0 or HTTP/1.1
    bool expectContinue = false;
    // Whether the connection stays open after the reply: HTTP/1.1 unless
    // "Connection: close", HTTP/1.0 only with "Connection: keep-alive".
    bool keepAlive = true;
    // The header fields in order, their names in lower case.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The body, chunks joined, when the framing keeps bodies.
    QByteArray body;

    // The target's path: up to "?" or "#", without the scheme and host of an
    // absolute form. Not decoded: "/h%65alth" is not "/health".
    QByteArray path() const;
    // The target's query, after "?" and up to "#"; not decoded.
    QByteArray query() const;
    // The first field of that name (lower case), or a null array.
    QByteArray header(QByteArrayView name) const;
};

// Follows the requests of one connection as their bytes arrive, without
// keeping them: where each head ends, what it asks, where its body
// (Content-Length or chunked) ends. Pure and incremental, so it can be
// fuzzed alone.
class HttpFraming
{
public:
    // What ends the connection; each maps to the status of the reply.
    enum class Fault {
        none,
        badRequest,          // 400: a malformed request line, header or chunk
        headTooLarge,        // 431: request line and headers past the head limit
        bodyTooLarge,        // 413: an announced or received body past the body limit
        versionNotSupported, // 505: HTTP/2.0, HTTP/3.1, …
        notImplemented,      // 501: a transfer coding other than chunked
    };

    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    explicit HttpFraming(qint64 maxBodyBytes);

    // Takes the next bytes of the connection. Returns false once a fault is
    // found; the bytes after it are not looked at.
    bool feed(QByteArrayView bytes);

    Fault fault() const { return m_fault; }
    // Heads completed so far and not yet taken, oldest first.
    std::deque<HttpHead> &heads() { return m_heads; }

    // From now on each request's body is kept, and whole requests (head
    // and body) are handed out in requests() as they complete.
    void keepBodies() { m_keepBodies = true; }
    std::deque<HttpHead> &requests() { return m_requests; }
    // Some bytes of a request have arrived but not all of it.
    bool inRequest() const { return m_state != State::idle; }
    // Its head is complete and its body is arriving.
    bool inBody() const { return m_state != State::idle && m_state != State::head; }
    // Body bytes of the request in progress received so far.
    qint64 bodyBytes() const { return m_bodyBytes; }

    // The status line text of a fault: "400 Bad Request", …
    static QByteArray statusLine(Fault fault);

private:
    enum class State { idle, head, body, chunkSize, chunkData, chunkDataEnd, trailer };

    bool fail(Fault fault);
    bool parseHead();
    void endOfRequest();
    bool takeLine(QByteArrayView &bytes, bool &complete);
    bool takeBody(QByteArrayView &bytes);

    qint64 m_maxBody;
    State m_state = State::idle;
    Fault m_fault = Fault::none;
    QByteArray m_line;  // the head, or a chunk-size or trailer line, as it arrives
    qint64 m_remaining = 0; // body or chunk bytes still to come
    qint64 m_bodyBytes = 0;
    HttpHead m_current;
    std::deque<HttpHead> m_heads;
    bool m_keepBodies = false;
    std::deque<HttpHead> m_requests;
};
