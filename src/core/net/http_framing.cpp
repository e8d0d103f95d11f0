#include "net/http_framing.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace {

bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

QByteArrayView withoutCr(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Decimal digits only, as Content-Length must be; -1 when malformed, and
// saturated far above any limit when too long to hold.
qint64 contentLength(QByteArrayView value)
{
    if (value.isEmpty() || !std::all_of(value.begin(), value.end(), isDigit))
        return -1;
    if (value.size() > 18)
        return std::numeric_limits<qint64>::max();
    return value.toLongLong();
}

} // namespace

QByteArray HttpHead::path() const
{
    QByteArrayView path = target;
    if (!path.startsWith('/')) {
        // The absolute form, "http://host:port/path".
        const qsizetype scheme = path.indexOf("://");
        if (scheme >= 0) {
            const qsizetype slash = path.indexOf('/', scheme + 3);
            path = slash < 0 ? QByteArrayView("/") : path.sliced(slash);
        }
    }
    const qsizetype end = std::min<qsizetype>(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'),
                                              path.indexOf('#') < 0 ? path.size() : path.indexOf('#'));
    return path.first(end).toByteArray();
}

QByteArray HttpHead::query() const
{
    const qsizetype mark = target.indexOf('?');
    if (mark < 0)
        return QByteArray();
    const qsizetype end = target.indexOf('#', mark);
    return target.sliced(mark + 1, (end < 0 ? target.size() : end) - mark - 1);
}

QByteArray HttpHead::header(QByteArrayView name) const
{
    for (const auto &[field, value] : headers) {
        if (field == name)
            return value;
    }
    return QByteArray();
}

HttpFraming::HttpFraming(qint64 maxBodyBytes) : m_maxBody(maxBodyBytes) {}

QByteArray HttpFraming::statusLine(Fault fault)
{
    switch (fault) {
    case Fault::headTooLarge:
        return QByteArrayLiteral("431 Request Header Fields Too Large");
    case Fault::bodyTooLarge:
        return QByteArrayLiteral("413 Payload Too Large");
    case Fault::versionNotSupported:
        return QByteArrayLiteral("505 HTTP Version Not Supported");
    case Fault::notImplemented:
        return QByteArrayLiteral("501 Not Implemented");
    case Fault::badRequest:
    case Fault::none:
        break;
    }
    return QByteArrayLiteral("400 Bad Request");
}

bool HttpFraming::fail(Fault fault)
{
    m_fault = fault;
    m_line.clear();
    return false;
}

bool HttpFraming::feed(QByteArrayView bytes)
{
    while (m_fault == Fault::none && !bytes.isEmpty()) {
        switch (m_state) {
        case State::idle:
            // Empty lines before a request are allowed and skipped.
            if (bytes.front() == '\r' || bytes.front() == '\n') {
                bytes = bytes.sliced(1);
                break;
            }
            m_state = State::head;
            m_current = HttpHead();
            m_bodyBytes = 0;
            [[fallthrough]];
        case State::head: {
            // The head ends with an empty line; only the new bytes (and the
            // three before them) can complete it.
            const qsizetype before = m_line.size();
            const qsizetype searchFrom = std::max<qsizetype>(before - 3, 0);
            const qsizetype room = maxHeadBytes + 1 - before;
            m_line.append(bytes.first(std::min(bytes.size(), room)));
            qsizetype end = -1;
            for (qsizetype i = std::max<qsizetype>(searchFrom, 1); i < m_line.size(); ++i) {
                if (m_line[i] == '\n'
                    && (m_line[i - 1] == '\n' || (i >= 2 && m_line[i - 1] == '\r' && m_line[i - 2] == '\n'))) {
                    end = i + 1;
                    break;
                }
            }
            if (end < 0) {
                if (m_line.size() > maxHeadBytes)
                    return fail(Fault::headTooLarge);
                bytes = {};
                break;
            }
            bytes = bytes.sliced(end - before);
            m_line.truncate(end);
            if (!parseHead())
                return false;
            break;
        }
        case State::body:
            if (takeBody(bytes))
                endOfRequest();
            break;
        case State::chunkSize: {
            bool complete = false;
            if (!takeLine(bytes, complete))
                return false;
            if (!complete)
                break;
            QByteArrayView size = withoutCr(QByteArrayView(m_line).chopped(1));
            if (const qsizetype extension = size.indexOf(';'); extension >= 0)
                size = size.first(extension);
            size = trimmed(size);
            if (size.isEmpty() || size.size() > 15
                || !std::all_of(size.begin(), size.end(), [](char c) {
                       return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                   }))
                return fail(Fault::badRequest);
            m_remaining = size.toLongLong(nullptr, 16);
            m_line.clear();
            if (m_bodyBytes + m_remaining > m_maxBody)
                return fail(Fault::bodyTooLarge);
            m_state = m_remaining == 0 ? State::trailer : State::chunkData;
            break;
        }
        case State::chunkData:
            if (takeBody(bytes))
                m_state = State::chunkDataEnd;
            break;
        case State::chunkDataEnd:
        case State::trailer: {
            bool complete = false;
            if (!takeLine(bytes, complete))
                return false;
            if (!complete)
                break;
            const bool empty = withoutCr(QByteArrayView(m_line).chopped(1)).isEmpty();
            m_line.clear();
            if (m_state == State::chunkDataEnd) {
                if (!empty)
                    return fail(Fault::badRequest);
                m_state = State::chunkSize;
            } else if (empty) {
                endOfRequest();
            }
            break;
        }
        }
    }
    return m_fault == Fault::none;
}

// Steps over the body bytes still to come; true once they all have.
bool HttpFraming::takeBody(QByteArrayView &bytes)
{
    const qint64 n = std::min<qint64>(m_remaining, bytes.size());
    if (m_keepBodies)
        m_current.body.append(bytes.first(n));
    m_remaining -= n;
    m_bodyBytes += n;
    bytes = bytes.sliced(n);
    return m_remaining == 0;
}

// Appends up to and including the next LF to m_line.
bool HttpFraming::takeLine(QByteArrayView &bytes, bool &complete)
{
    const qsizetype lf = bytes.indexOf('\n');
    const qsizetype n = lf < 0 ? bytes.size() : lf + 1;
    if (m_line.size() + n > maxHeadBytes)
        return fail(Fault::headTooLarge);
    m_line.append(bytes.first(n));
    bytes = bytes.sliced(n);
    complete = lf >= 0;
    return true;
}

bool HttpFraming::parseHead()
{
    QList<QByteArrayView> lines;
    for (QByteArrayView rest = m_line; !rest.isEmpty();) {
        const qsizetype lf = rest.indexOf('\n');
        lines.append(withoutCr(rest.first(lf)));
        rest = rest.sliced(lf + 1);
    }
    lines.removeLast(); // the empty line that ends the head

    // method SP request-target SP HTTP-version
    const QByteArrayView requestLine = lines.first();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return fail(Fault::badRequest);
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    if (!isToken(method) || std::any_of(target.begin(), target.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        }))
        return fail(Fault::badRequest);
    if (version.size() != 8 || !version.startsWith("HTTP/") || !isDigit(version[5]) || version[6] != '.'
        || !isDigit(version[7]))
        return fail(Fault::badRequest);
    if (version[5] != '1')
        return fail(Fault::versionNotSupported);
    m_current.method = method.toByteArray();
    m_current.target = target.toByteArray();
    // A later 1.x speaks at least 1.1.
    m_current.minorVersion = version[7] == '0' ? 0 : 1;

    qint64 length = -1;
    bool chunked = false;
    bool close = false;
    bool keepAlive = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no space before the colon.
        if (colon <= 0 || !isToken(line.first(colon)))
            return fail(Fault::badRequest);
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        m_current.headers.append({name, value.toByteArray()});
        if (name == "content-length") {
            const qint64 announced = contentLength(value);
            if (announced < 0 || (length >= 0 && announced != length))
                return fail(Fault::badRequest);
            length = announced;
        } else if (name == "transfer-encoding") {
            if (value.compare("chunked", Qt::CaseInsensitive) != 0)
                return fail(Fault::notImplemented);
            chunked = true;
        } else if (name == "expect") {
            m_current.expectContinue = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        } else if (name == "connection") {
            for (const QByteArray &token : value.toByteArray().toLower().split(',')) {
                const QByteArrayView option = trimmed(token);
                close = close || option == "close";
                keepAlive = keepAlive || option == "keep-alive";
            }
        }
    }
    // Both framings at once is how requests are smuggled past a proxy.
    if (chunked && length >= 0)
        return fail(Fault::badRequest);
    if (length > m_maxBody)
        return fail(Fault::bodyTooLarge);
    m_current.keepAlive = !close && (m_current.minorVersion == 1 || keepAlive);
    if (!chunked && length <= 0)
        m_current.expectContinue = false;
    m_heads.push_back(m_current);
    m_line.clear();

    if (chunked) {
        m_state = State::chunkSize;
    } else if (length > 0) {
        m_state = State::body;
        m_remaining = length;
        // Room for what is announced, up to a bound: a head alone must not
        // make the body's whole room.
        if (m_keepBodies)
            m_current.body.reserve(qsizetype(std::min<qint64>(length, 1 << 20)));
    } else {
        endOfRequest();
    }
    return true;
}

void HttpFraming::endOfRequest()
{
    if (m_keepBodies)
        m_requests.push_back(std::move(m_current));
    m_state = State::idle;
    m_remaining = 0;
    m_line.clear();
}
