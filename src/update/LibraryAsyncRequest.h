#pragma once

// One HTTP GET per call, answered later on the GUI thread. The transfer itself runs inside
// Qt's network stack, so the starters return at once and the GUI never waits for the server.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

class QNetworkReply;

namespace tandemic {

inline constexpr const char* RequestUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";
// A transfer that moves no byte for this long is given up.
inline constexpr int RequestTimeoutMs = 30000;
// A text answer is a small record; anything larger is not what we asked for.
inline constexpr int64_t MaxTextResponseBytes = 1024 * 1024;
// A download is held in memory until it is saved; a package is far smaller than this.
inline constexpr int64_t MaxDownloadBytes = 512LL * 1024 * 1024;

struct TRequestResult {
    std::string Text;   // the body as text (AsyncRequest only); empty unless Ok
    QByteArray Stream;  // the body as received; empty unless Ok
    // A success status and the whole body arrived. Callers that only need the text may ignore
    // it: a failed request reads as an empty answer.
    bool Ok = false;
    std::string Error;  // why not, for the debug log
};

// Called once per started request, on the GUI thread, whether the GET succeeded or not.
using TRequestDoneEvent = std::function<void(const TRequestResult& Result)>;
// Bytes received so far and bytes announced (0 when the server announces none); false stops
// the transfer, which then ends as a failed request.
using TRequestProgressEvent = std::function<bool(int32_t Position, int32_t Total)>;

struct TRequestOptions {
    // Destroying the owner abandons its running requests without calling OnDone; without one
    // they belong to the application object.
    QObject* Owner = nullptr;
    int TimeoutMs = RequestTimeoutMs;
    // Larger bodies end the request as failed; 0: MaxTextResponseBytes for a text answer,
    // MaxDownloadBytes for a download.
    int64_t MaxBytes = 0;
};

// Starts a request whose body is also delivered as text.
void AsyncRequest(const std::string& URL, TRequestDoneEvent OnDone,
                  const TRequestOptions& Options = {});
// Starts a download; OnProgress runs while the body arrives.
void AsyncDownload(const std::string& URL, TRequestDoneEvent OnDone,
                   TRequestProgressEvent OnProgress, const TRequestOptions& Options = {});

// Requests started and not yet ended or abandoned (GUI thread).
int RunningRequestCount();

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

}  // namespace tandemic
