#pragma once

// A tiny HTTP server on 127.0.0.1 with canned answers, so that no test reaches the network.
// It serves on the test's own event loop and shuts itself down after a few seconds.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>

namespace tandemic::test {

class LocalHttpServer : public QObject {
public:
    struct Answer {
        int Status = 200;
        QByteArray Body;
        bool AnnounceLength = true;  // else the end of the body is the end of the connection
        int Pieces = 1;              // the body goes out in this many writes, a few ms apart
        bool Silent = false;         // accept the request and never answer
        bool Held = false;           // accept the request and answer only on Release()
        int64_t ClaimedLength = -1;  // a Content-Length other than the body's (a cut transfer)
    };
    static Answer SilentAnswer() {
        Answer answer;
        answer.Silent = true;
        return answer;
    }

    explicit LocalHttpServer(int lifetimeMs = 10000);
    ~LocalHttpServer() override;

    void Serve(const QString& path, Answer answer);
    // Answers the held requests that are still connected.
    void Release();
    // "http://127.0.0.1:<port>"
    std::string Base() const;
    std::string Url(const QString& path) const { return Base() + path.toStdString(); }

    // The heads of the requests received so far, in order.
    QList<QByteArray> Requests;
    // A header of the last request ("" when absent).
    QByteArray Header(const QByteArray& name) const;

private:
    void Accept();
    void Respond(QTcpSocket* socket, const Answer& answer);

    QTcpServer server_;
    QHash<QString, Answer> answers_;
    QList<QPair<QPointer<QTcpSocket>, Answer>> held_;
};

// A port on 127.0.0.1 on which nothing listens.
quint16 ClosedPort();

}  // namespace tandemic::test
