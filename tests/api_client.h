#pragma once

#include "http_client.h"

#include <nlohmann/json.hpp>

#include <QString>

// Ordered, so that the tests see the keys in the order they were written.
using json = nlohmann::ordered_json;

// nlohmann's values do not go through QCOMPARE's overloads; the dumps say what differed.
#define JSON_COMPARE(actual, expected)                                                                               \
    do {                                                                                                               \
        const json actualValue = (actual), expectedValue = (expected);                                                 \
        QVERIFY2(actualValue == expectedValue, (actualValue.dump() + " != " + expectedValue.dump()).c_str());         \
    } while (false)

// A control API request as a well-behaved local client sends it.
inline QByteArray apiRequest(quint16 port, const QByteArray &method, const QByteArray &path,
                             const QByteArray &body = QByteArray())
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    if (method != "GET")
        out += "Content-Type: application/json\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

inline Response apiCall(quint16 port, const QByteArray &method, const QByteArray &path,
                        const QByteArray &body = QByteArray())
{
    return exchange(QStringLiteral("127.0.0.1"), port, apiRequest(port, method, path, body));
}

inline json bodyOf(const Response &response)
{
    return json::parse(response.body.begin(), response.body.end(), nullptr, false);
}

inline QString str(const json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}
