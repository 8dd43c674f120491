/*
 * Runs one HTTP GET per TRequestThread on that object's own QNetworkAccessManager, collects the
 * body, and counts the live requests for RunningTransferCount. Start raises the count and sends
 * the request. Each readyRead goes to ReadBody, which enforces MaxBytes and reports progress, and
 * finished goes to Finished, which builds a TRequestResult and passes it to Deliver. Deliver,
 * Abandon and the destructor lower the count only while delivered_ is false, so each object lowers
 * it at most once. Fail records a reason and aborts the reply, and the finished signal that
 * follows carries that reason to Finished.
 */
#include "RequestTransfer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <utility>

namespace tandemic {

namespace {

// A plain int with no locking; it changes only in the slots and in the destructor of these
// objects.
int runningRequests = 0;

int32_t ClampToInt32(qint64 value) {
    // Fits a 64-bit count into 0..INT32_MAX for the progress callback; e.g. a total of 3 GiB
    // reports 2147483647 and a negative value reports 0.
    return static_cast<int32_t>(std::clamp<qint64>(value, 0, std::numeric_limits<int32_t>::max()));
}

bool IsSuccess(const QNetworkReply* reply) {
    // A reply with no status yet gives toInt() 0, which counts as no success.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

}  // namespace

int RunningTransferCount() { return runningRequests; }

TRequestThread::TRequestThread(QObject* Owner)
    : QObject(Owner != nullptr ? Owner : QCoreApplication::instance()) {
    if (QCoreApplication::instance() != nullptr) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &TRequestThread::Abandon);
    }
}

// Deletion by the owner before a result came releases the count here, and the reply is
// disconnected before the abort, so its finished signal can't reach this object while it is being
// destroyed.
TRequestThread::~TRequestThread() {
    if (!delivered_) {
        delivered_ = true;
        --runningRequests;
    }
    if (reply_ != nullptr) {
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
    }
}

void TRequestThread::Start() {
    ++runningRequests;
    if (URL.empty()) {
        // An empty URL still fails through the event loop, so OnDone never runs inside Start
        // itself.
        QMetaObject::invokeMethod(
            this,
            [this] {
                TRequestResult result;
                result.Error = "no address";
                Deliver(std::move(result));
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(URL)));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(RequestUserAgent));
    // Announced lengths then count the bytes we receive.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(TimeoutMs);
    reply_ = Client.get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &TRequestThread::ReadBody);
    connect(reply_, &QNetworkReply::finished, this, &TRequestThread::Finished);
}

void TRequestThread::ReadBody() {
    // Data is ignored once a failure is recorded, and after the reply is closed or has been
    // released.
    if (reply_ == nullptr || !reply_->isOpen() || !failure_.empty()) return;
    const QByteArray piece = reply_->readAll();
    if (piece.isEmpty()) return;
    body_ += piece;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A missing Content-Length counts as 0, which passes the size test and is reported as an
    // unknown total.
    const qint64 total = length.isValid() ? length.toLongLong() : 0;
    // Either the bytes so far or the announced total can stop the transfer; e.g. with MaxBytes
    // 1000 and a Content-Length of 5000 the first piece already fails.
    if (body_.size() > MaxBytes || total > MaxBytes) {
        Fail("the answer is larger than " + std::to_string(MaxBytes) + " bytes");
    } else if (OnProgress && IsSuccess(reply_)) {
        // Progress is reported only for 2xx replies, and a handler that returns false cancels the
        // transfer.
        if (!OnProgress(ClampToInt32(body_.size()), ClampToInt32(total))) Fail("cancelled");
    }
}

void TRequestThread::Fail(std::string error) {
    // Only the first reason is kept, so the abort's later effects can't replace it.
    if (!failure_.empty()) return;
    failure_ = std::move(error);
    reply_->abort();  // finishes the reply, which then delivers the failure
}

void TRequestThread::Finished() {
    // Drains whatever arrived after the last readyRead before the result is decided.
    ReadBody();
    TRequestResult result;
    // Our own reason comes first, ahead of the network error that our abort produces, then
    // transport errors, then non-2xx statuses.
    if (!failure_.empty()) {
        result.Error = failure_;
    } else if (reply_->error() != QNetworkReply::NoError) {
        result.Error = reply_->errorString().toStdString();
    } else if (!IsSuccess(reply_)) {
        result.Error =
            "HTTP status " +
            reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString().toStdString();
    } else {
        result.Ok = true;
        result.Stream = body_;
        if (AsText) result.Text.assign(body_.constData(), static_cast<size_t>(body_.size()));
    }
    // The reply is detached and released before delivery, so the destructor and Abandon find
    // nothing left to abort.
    disconnect(reply_, nullptr, this, nullptr);
    reply_->deleteLater();
    reply_ = nullptr;
    Deliver(std::move(result));
}

void TRequestThread::Deliver(TRequestResult result) {
    if (delivered_) return;
    delivered_ = true;
    --runningRequests;
    // The handler may open a modal dialog; this object stays alive until it returns.
    if (OnDone) OnDone(result);
    // Deleted on a later pass of the event loop, only after OnDone has returned.
    deleteLater();
}

void TRequestThread::Abandon() {
    // When the application is about to quit, a request that has not delivered ends here without
    // ever calling OnDone.
    if (delivered_) return;
    delivered_ = true;
    --runningRequests;
    if (reply_ != nullptr) {
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    deleteLater();
}

}  // namespace tandemic
