#pragma once

#include <QByteArray>
#include <QStringView>

#include <string>

#include <functional>

class PrintJob;
class PrinterHub;
class QTcpSocket;
class QUrlQuery;
struct HttpHead;

// One control API request as a resource's handler sees it. HEAD reads as GET
// and is answered without a body.
class ApiCall
{
public:
    enum class Method { get, post, put, patch, remove, other };

    using Reply =
        std::function<void(int status, const QByteArray &body, const QByteArray &contentType, const QByteArray &link)>;

    ApiCall(const HttpHead &head, QTcpSocket *socket, Reply reply);

    Method method() const { return m_method; }
    const QByteArray &body() const;
    QUrlQuery query() const;
    const HttpHead &head() const { return m_head; }
    QTcpSocket *socket() const { return m_socket; }

    void reply(const std::string &json, int status = 200) const;
    // A reply whose JSON text is made already; `link` for a Link header.
    void replyText(const QByteArray &json, int status = 200, const QByteArray &link = QByteArray()) const;
    void replyBytes(const QByteArray &body, const QByteArray &contentType) const;

private:
    const HttpHead &m_head;
    QTcpSocket *m_socket;
    Reply m_reply;
    Method m_method;
};

// The control API's resources. Each handler answers its call, or refuses it
// by throwing ApiError.
namespace ApiResources {

// /api/printers: the list, and new printers.
void printers(PrinterHub &hub, const ApiCall &call);
// /api/printers/{id}, /api/printers/{id}/test-print and /api/printers/{id}/print.
void printer(PrinterHub &hub, const ApiCall &call, QStringView id, QStringView action);
// /api/address-mode
void addressMode(PrinterHub &hub, const ApiCall &call);
// /api/journal. True when the reply is too large to send at once and goes on
// being written, entry by entry, after the handler returns; the connection
// then carries nothing else and closes after it.
bool journal(PrinterHub &hub, const ApiCall &call);
// /api/journal/{seq}/receipt.png: the entry whose printout is asked for, and
// the paper width of the printer it came to (80 mm once that is deleted).
std::pair<PrintJob, qint64> receiptToDraw(PrinterHub &hub, const ApiCall &call, QStringView seq);
// /api/journal/{seq} and /api/journal/{seq}/raw: one entry, and its bytes.
void journalEntry(PrinterHub &hub, const ApiCall &call, QStringView seq, bool raw);

[[noreturn]] void methodNotAllowed();

} // namespace ApiResources
