#pragma once

// One request of the network module: a GET through QNetworkAccessManager. It deletes itself
// after delivering its result.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string>

#include "LibraryAsyncRequest.h"

class QNetworkReply;

namespace tandemic {

// One request. It deletes itself after delivering its result. When the application is about
// to quit, or its owner goes, a running transfer is abandoned without calling OnDone, so the
// program never ends with a request running nor calls into windows that are gone.
class TRequestThread : public QObject {
    Q_OBJECT

public:
    explicit TRequestThread(QObject* Owner);
    ~TRequestThread() override;

    std::string URL;
    bool AsText = false;
    int TimeoutMs = RequestTimeoutMs;
    int64_t MaxBytes = MaxDownloadBytes;
    TRequestProgressEvent OnProgress;
    TRequestDoneEvent OnDone;

    void Start();

private:
    void ReadBody();
    void Finished();
    void Deliver(TRequestResult result);
    void Abandon();
    void Fail(std::string error);

    QNetworkAccessManager Client;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    std::string failure_;  // set when we stopped the transfer ourselves
    bool delivered_ = false;
};

// Requests started and not yet ended or abandoned (GUI thread).
int RunningTransferCount();

}  // namespace tandemic
