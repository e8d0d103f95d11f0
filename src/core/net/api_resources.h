#pragma once

#include <QByteArray>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <functional>

class PrinterHub;
class QHttpServerRequest;
class QTcpSocket;
class QUrlQuery;
struct HttpHead;

// One control API request as a resource's handler sees it. HEAD reads as GET
// and is answered without a body.
class ApiCall
{
public:
    enum class Method { get, post, put, patch, remove, other };

    ApiCall(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket,
            std::function<void(int status, const QByteArray &body)> reply);

    Method method() const { return m_method; }
    QByteArray body() const;
    QUrlQuery query() const;
    const HttpHead &head() const { return m_head; }
    QTcpSocket *socket() const { return m_socket; }

    void reply(const nlohmann::ordered_json &body, int status = 200) const;
    // A reply whose JSON text is made already.
    void replyText(const QByteArray &json, int status = 200) const;

private:
    const QHttpServerRequest &m_request;
    const HttpHead &m_head;
    QTcpSocket *m_socket;
    std::function<void(int, const QByteArray &)> m_reply;
    Method m_method;
};

// The control API's resources. Each handler answers its call, or refuses it
// by throwing ApiError.
namespace ApiResources {

// /api/printers: the list, and new printers.
void printers(PrinterHub &hub, const ApiCall &call);
// /api/printers/{id} and /api/printers/{id}/test-print.
void printer(PrinterHub &hub, const ApiCall &call, QStringView id, bool testPrint);
// /api/address-mode
void addressMode(PrinterHub &hub, const ApiCall &call);
// /api/journal. True when the reply is too large to send at once and goes on
// being written, entry by entry, after the handler returns; the connection
// then carries nothing else and closes after it.
bool journal(PrinterHub &hub, const ApiCall &call);

[[noreturn]] void methodNotAllowed();

} // namespace ApiResources
