#pragma once

// One HTTP GET per call, answered later on the GUI thread. The transfer itself runs inside
// Qt's network stack, so the starters return at once and the GUI never waits for the server.
// That stack is loaded with the program's network module at the first request; when the module
// cannot be loaded, each request ends as failed, with the reason.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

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

}  // namespace tandemic
