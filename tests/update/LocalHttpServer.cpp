/*
 * Implements the test HTTP server: a QTcpServer on localhost with a system-chosen port, a table of
 * canned answers by path, and a list of connections held for later. Accept takes each new
 * connection and gathers the request head up to the blank line. It records the head in Requests
 * and picks the Answer for the request path, with a 404 when the path is unknown. Respond writes
 * the status line and headers, and SendPieces sends the body through a chain of 5 ms single-shot
 * timers, closing the connection after the last piece. Silent answers never reply, held ones wait
 * in held_ until Release, and the server stops listening after its lifetime or when destroyed.
 */
#include "LocalHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

namespace tandemic::test {

namespace {

// Gives the reason phrase for the status line; any code not listed gets the generic word "Status".
QByteArray Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Writes the body in pieces of the given size, a few ms apart, then closes the connection.
void SendPieces(QPointer<QTcpSocket> socket, QByteArray rest, qsizetype size) {
    // The QPointer turns null once the socket has been deleted after a disconnect, which ends the
    // chain.
    if (socket == nullptr) return;
    socket->write(rest.left(size));
    // The last piece may be shorter than size; min keeps the removal within what is left.
    rest.remove(0, std::min(size, rest.size()));
    // With an empty body, the first call writes nothing and disconnects at once, just after the
    // headers.
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    // With the socket as the timer's context, a pending piece is dropped if the socket is
    // destroyed first.
    QTimer::singleShot(5, socket, [socket, rest, size] { SendPieces(socket, rest, size); });
}

}  // namespace

LocalHttpServer::LocalHttpServer(int lifetimeMs) {
    // Port 0 lets the system choose a free port, which Base reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::Accept);
    // After lifetimeMs the server stops accepting new connections; sockets already open carry on.
    QTimer::singleShot(lifetimeMs, this, [this] { server_.close(); });
}

LocalHttpServer::~LocalHttpServer() { server_.close(); }

void LocalHttpServer::Serve(const QString& path, Answer answer) {
    answers_.insert(path, std::move(answer));
}

std::string LocalHttpServer::Base() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort());
}

QByteArray LocalHttpServer::Header(const QByteArray& name) const {
    if (Requests.isEmpty()) return {};
    // Lines are split on '\n' only, so each keeps its '\r', which trimmed removes; names are
    // compared without regard to case.
    for (const QByteArray& line : Requests.last().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines with no colon and lines that start with one, such as the request
        // line.
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

void LocalHttpServer::Accept() {
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Parenting to the server means any socket still open is deleted along with it.
        socket->setParent(this);
        // Per-connection state shared only by this socket's readyRead handler: the bytes read so
        // far, and whether the head has already been handled.
        auto head = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        // After deleteLater the QPointers held by SendPieces and held_ become null.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head, answered] {
            *head += socket->readAll();
            // The head may arrive over several readyRead signals; once it has been answered, later
            // bytes on the connection are ignored.
            if (*answered || !head->contains("\r\n\r\n")) return;
            *answered = true;
            // Stores everything read so far, which can include bytes after the blank line.
            Requests.append(*head);
            const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
            // The second token of the request line is the path, taken as it stands, query
            // included, so "GET /a?x HTTP/1.1" looks up "/a?x".
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : "";
            const Answer answer = answers_.value(path, Answer{.Status = 404, .Body = "missing"});
            // A silent answer leaves the connection open with no reply until the client gives up.
            if (answer.Silent) return;
            if (answer.Held) {
                held_.append({QPointer<QTcpSocket>(socket), answer});
                return;
            }
            Respond(socket, answer);
        });
    }
}

void LocalHttpServer::Respond(QTcpSocket* socket, const Answer& answer) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.Status) + " " +
                          Reason(answer.Status) + "\r\nConnection: close\r\n";
    if (answer.AnnounceLength) {
        // A ClaimedLength of 0 or more replaces the real size, for example announcing 1000 for a
        // 14-byte body.
        const qint64 length = answer.ClaimedLength >= 0 ? answer.ClaimedLength : answer.Body.size();
        response += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    socket->write(response + "\r\n");
    // Ceiling division: 100000 bytes in 50 pieces gives 2000-byte writes, and 10000 in 3 gives
    // 3334, 3334 and 3332. The outer max keeps the size at least 1 for an empty body, and the
    // inner max treats a Pieces of 0 or less as 1.
    const qsizetype piece = std::max<qsizetype>(
        1, (answer.Body.size() + answer.Pieces - 1) / std::max(answer.Pieces, 1));
    SendPieces(socket, answer.Body, piece);
}

void LocalHttpServer::Release() {
    // The list is swapped out before any reply, so held_ starts empty again and each held
    // connection is answered at most once.
    const auto held = std::exchange(held_, {});
    for (const auto& [socket, answer] : held) {
        // Skips sockets that were deleted or are no longer connected, such as a client whose own
        // timeout has run out.
        if (socket != nullptr && socket->state() == QAbstractSocket::ConnectedState) {
            Respond(socket, answer);
        }
    }
}

// Binds port 0, reads back the assigned port and closes the listener, so nothing listens on the
// returned port.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace tandemic::test
