// The network module's entry point: the requests of the update check and the single-instance
// channel, over Qt Network.

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

#include "NetworkModule.h"
#include "RequestTransfer.h"

namespace tandemic {

namespace {

// Hands message over an open connection and closes it.
bool HandOver(QLocalSocket& socket, const QByteArray& message, int timeoutMs) {
    socket.write(message);
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

// Takes each connection's bytes up to the end of the connection as one message.
void TakeMessages(QLocalServer* server, const TInstanceListener& listener) {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        struct Message {
            QByteArray Bytes;
            bool Dropped = false;
        };
        auto message = std::make_shared<Message>();
        // Read in bounded pieces, so an endless sender costs no more than the limit.
        socket->setReadBufferSize(64 * 1024);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [listener, socket, message] {
            if (message->Dropped) return;
            message->Bytes.append(socket->readAll());
            if (message->Bytes.size() > listener.MaxMessageBytes) {
                message->Dropped = true;
                message->Bytes.clear();
                if (listener.OnLog) {
                    listener.OnLog("Single instance message over " +
                                   std::to_string(listener.MaxMessageBytes) + " bytes dropped");
                }
                socket->abort();
            }
        });
        QObject::connect(socket, &QLocalSocket::disconnected, server, [listener, socket, message] {
            socket->deleteLater();
            if (message->Dropped) return;
            message->Bytes.append(socket->readAll());
            if (message->Bytes.size() > listener.MaxMessageBytes) return;
            if (listener.OnMessage) listener.OnMessage(message->Bytes);
        });
    }
}

class TNetworkModule final : public INetworkModule {
public:
    void StartRequest(const std::string& url, TRequestDoneEvent onDone,
                      TRequestProgressEvent onProgress, bool asText,
                      const TRequestOptions& options) const override {
        auto* request = new TRequestThread(options.Owner);  // deletes itself when it has ended
        request->URL = url;
        request->OnDone = std::move(onDone);
        request->OnProgress = std::move(onProgress);
        request->AsText = asText;
        request->TimeoutMs = options.TimeoutMs;
        request->MaxBytes = options.MaxBytes > 0
                                ? options.MaxBytes
                                : (asText ? MaxTextResponseBytes : MaxDownloadBytes);
        request->Start();
    }

    int RunningRequestCount() const override { return RunningTransferCount(); }

    QLocalServer* Listen(const QString& path, const QString& objectName, TInstanceListener listener,
                         QObject* parent, std::string& why) const override {
        auto server = std::make_unique<QLocalServer>(parent);
        server->setObjectName(objectName);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            // No instance answered before this window was made: a socket of ours there is a
            // leftover of a program that ended without cleaning up. Anything else stays
            // untouched.
            if (listener.MayReplace && listener.MayReplace()) QLocalServer::removeServer(path);
            if (!server->listen(path)) {
                why = server->errorString().toStdString();
                return nullptr;
            }
        }
        QLocalServer* listening = server.release();
        QObject::connect(listening, &QLocalServer::newConnection, listening,
                         [listening, listener] { TakeMessages(listening, listener); });
        return listening;
    }

    bool Send(const QString& path, int connected, const QByteArray& message,
              int timeoutMs) const override {
        QLocalSocket socket;
        if (connected >= 0) {
            if (!socket.setSocketDescriptor(connected)) {
                ::close(connected);
                return false;
            }
        } else {
            socket.connectToServer(path);
            if (!socket.waitForConnected(timeoutMs)) return false;
        }
        return HandOver(socket, message, timeoutMs);
    }
};

}  // namespace

}  // namespace tandemic

extern "C" __attribute__((visibility("default"))) const tandemic::INetworkModule*
tandemic_network_module() {
    static const tandemic::TNetworkModule module;
    return &module;
}
