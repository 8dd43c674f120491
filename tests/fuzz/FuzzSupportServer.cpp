// The local server of the fuzz targets that go over HTTP.

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdlib>

#include "FuzzSupport.h"

namespace tandemic::fuzz {

namespace {

// A loopback TCP server that answers each connection with the reply held in the shared state, and
// keeps the first request it receives.
class RawServer {
public:
    explicit RawServer(LocalServer& state) : state_(state) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    // The bytes are read before this check so later reads on an answered socket
                    // are drained and dropped rather than answered again.
                    if (socket->property("answered").toBool()) return;
                    // Only the first request is kept, so later connections leave it unchanged
                    // while it is non-empty.
                    if (state_.request.empty()) state_.request = bytes.toStdString();
                    socket->setProperty("answered", true);
                    socket->write(state_.reply.data(), static_cast<qint64>(state_.reply.size()));
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // With no listening port none of this works, so the run stops.
        if (!server_.listen(QHostAddress::LocalHost)) std::abort();
    }
    quint16 Port() const { return server_.serverPort(); }

private:
    LocalServer& state_;
    QTcpServer server_;
};

// They live for the whole run.
QCoreApplication* app = nullptr;
LocalServer* state = nullptr;
RawServer* server = nullptr;

}  // namespace

LocalServer& StartLocalServer(int* argc, char*** argv) {
    app = new QCoreApplication(*argc, *argv);
    state = new LocalServer;
    server = new RawServer(*state);
    // Qt network requests of the process go to this server as their HTTP proxy, so no real host is
    // reached.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server->Port()));
    return *state;
}

}  // namespace tandemic::fuzz
