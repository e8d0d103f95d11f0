#pragma once

#include "test_client.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// A reply as the tests see it.
struct Response
{
    QByteArray statusLine;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    int status() const { return statusLine.split(' ').value(1).toInt(); }
    bool hasHeaderStartingWith(const QByteArray &prefix) const
    {
        for (const auto &[name, value] : headers) {
            if (name.startsWith(prefix))
                return true;
        }
        return false;
    }
};

// Complete once `count` replies with as many body bytes as announced have arrived.
inline bool responsesComplete(const QByteArray &in, int count)
{
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype headersEnd = in.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            return false;
        const QByteArray headers = in.mid(at, headersEnd - at).toLower();
        const qsizetype length = headers.indexOf("content-length:");
        const qsizetype lineEnd = headers.indexOf('\r', length);
        const qsizetype size =
            length < 0 ? 0 : headers.mid(length + 15, lineEnd < 0 ? -1 : lineEnd - length - 15).trimmed().toLongLong();
        at = headersEnd + 4 + size;
        if (in.size() < at)
            return false;
    }
    return true;
}

inline QList<Response> parseResponses(const QByteArray &in)
{
    QList<Response> out;
    qsizetype at = 0;
    while (at < in.size()) {
        const qsizetype headersEnd = in.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            break;
        const QList<QByteArray> lines = in.mid(at, headersEnd - at).split('\n');
        Response response;
        response.statusLine = lines.first().trimmed();
        qsizetype size = 0;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            response.headers.append({name, value});
            if (name == "content-type")
                response.contentType = value;
            else if (name == "content-length")
                size = value.toLongLong();
        }
        response.body = in.mid(headersEnd + 4, size);
        out.append(response);
        at = headersEnd + 4 + size;
    }
    return out;
}

// One raw request on a new connection.
inline Response exchange(const QString &host, quint16 port, const QByteArray &raw)
{
    TestClient client(host, port);
    if (!client.connected() || !client.send(raw))
        return {};
    const QList<Response> responses =
        parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }));
    return responses.isEmpty() ? Response{} : responses.first();
}
