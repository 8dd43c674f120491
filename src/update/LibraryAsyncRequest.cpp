#include "LibraryAsyncRequest.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

#include "NetworkModule.h"

namespace tandemic {

namespace {

// Requests that could not start, until their failure is delivered or their owner goes.
int failedRequests = 0;

// A request without the network module: its failure, answered later as a transfer's would be.
class TFailedRequest : public QObject {
public:
    TFailedRequest(QObject* owner, TRequestDoneEvent onDone, std::string why)
        : QObject(owner != nullptr ? owner : QCoreApplication::instance()),
          onDone_(std::move(onDone)),
          why_(std::move(why)) {
        ++failedRequests;
        QTimer::singleShot(0, this, [this] {
            TRequestResult result;
            result.Error = why_;
            // The handler may open a modal dialog; this object stays alive until it returns.
            if (onDone_) onDone_(result);
            deleteLater();
        });
        if (QCoreApplication::instance() != nullptr) {
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                    [this] { onDone_ = nullptr; });
        }
    }
    ~TFailedRequest() override { --failedRequests; }

private:
    TRequestDoneEvent onDone_;
    std::string why_;
};

void Launch(const std::string& URL, TRequestDoneEvent OnDone, TRequestProgressEvent OnProgress,
            bool AsText, const TRequestOptions& Options) {
    std::string why;
    if (const INetworkModule* module = NetworkModule(&why)) {
        module->StartRequest(URL, std::move(OnDone), std::move(OnProgress), AsText, Options);
        return;
    }
    new TFailedRequest(Options.Owner, std::move(OnDone), why);  // deletes itself
}

}  // namespace

void AsyncRequest(const std::string& URL, TRequestDoneEvent OnDone,
                  const TRequestOptions& Options) {
    Launch(URL, std::move(OnDone), nullptr, true, Options);
}

void AsyncDownload(const std::string& URL, TRequestDoneEvent OnDone,
                   TRequestProgressEvent OnProgress, const TRequestOptions& Options) {
    Launch(URL, std::move(OnDone), std::move(OnProgress), false, Options);
}

int RunningRequestCount() {
    const INetworkModule* module = LoadedNetworkModule();
    return failedRequests + (module != nullptr ? module->RunningRequestCount() : 0);
}

}  // namespace tandemic
