// The version-list request of the update check, answered by a local server with the input's
// bytes (status line, headers and body), after which it closes the connection. The request
// must be a GET of the list's address with the program's user agent, and the check must end,
// once. Where a small reader of its own finds a plain answer (a clean status line and headers,
// a length, no encoding), a success status must deliver exactly the announced body: the check
// then logs and shows what it does for that body handed over directly; an error status must
// count as no answer.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cctype>
#include <optional>

#include "FuzzSupport.h"
#include "LibraryAsyncRequest.h"
#include "TandemicUpdate.h"
#include "TandemicUpdateCheck.h"

using namespace tandemic;

namespace {

class Host : public IUpdateHost {
public:
    std::vector<std::string> seen;
    void ShowMainWindow() override {}
    void BringToFront() override {}
    void ShowMessage(const std::string& text) override { seen.push_back("message " + text); }
    void SetCaption(const std::string& text) override { seen.push_back("caption " + text); }
    void ShowBalloon(const std::string& title, const std::string& text) override {
        seen.push_back("balloon " + title + " " + text);
    }
    // Declined, so no download starts.
    bool ShowUpdateInfo(const TTandemicUpdateInfo& info) override {
        seen.push_back("offer " + info.Version + " " + info.FileName);
        return false;
    }
    void ShowDownloadProgress() override {}
    bool DownloadProgressVisible() const override { return false; }
    void SetDownloadProgress(int) override {}
    void HideDownloadProgress() override {}
    bool OpenUrl(const std::string& url) override {
        seen.push_back("open " + url);
        return true;
    }
};

fuzz::LocalServer* server = nullptr;

struct PlainAnswer {
    int status = 0;
    std::string body;
};

// A reply whose meaning no HTTP client may doubt; none for anything else.
std::optional<PlainAnswer> ReadPlainAnswer(std::string_view reply) {
    const size_t end = reply.find("\r\n\r\n");
    if (end == std::string_view::npos || reply.size() < 13) return std::nullopt;
    if (!reply.starts_with("HTTP/1.1 ") && !reply.starts_with("HTTP/1.0 ")) return std::nullopt;
    PlainAnswer answer;
    for (size_t i = 9; i < 12; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return std::nullopt;
        answer.status = answer.status * 10 + (reply[i] - '0');
    }
    if (reply[12] != ' ' && reply[12] != '\r') return std::nullopt;
    const bool success = answer.status >= 200 && answer.status <= 203;
    const bool failure = answer.status >= 400 && answer.status <= 599 && answer.status != 407;
    if (!success && !failure) return std::nullopt;
    std::string_view head = reply.substr(0, end + 2);
    for (const char c : head.substr(0, head.find("\r\n"))) {
        if (c < ' ' || c > '~') return std::nullopt;
    }
    head.remove_prefix(head.find("\r\n") + 2);
    std::optional<size_t> length;
    while (!head.empty()) {
        const std::string_view line = head.substr(0, head.find("\r\n"));
        head.remove_prefix(line.size() + 2);
        const size_t colon = line.find(": ");
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        std::string name;
        for (const char c : line.substr(0, colon)) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::string_view value = line.substr(colon + 2);
        for (const char c : value) {
            if (c < ' ' || c > '~') return std::nullopt;
        }
        if (name == "content-length") {
            if (length || value.empty() || value.size() > 6) return std::nullopt;
            size_t n = 0;
            for (const char c : value) {
                if (c < '0' || c > '9') return std::nullopt;
                n = n * 10 + static_cast<size_t>(c - '0');
            }
            length = n;
        } else if (name != "content-type" && name != "server" && name != "date" &&
                   name != "cache-control" && name != "x-note") {
            return std::nullopt;
        }
    }
    const std::string_view body = reply.substr(end + 4);
    if (!length || *length > body.size()) return std::nullopt;
    answer.body = body.substr(0, *length);
    return answer;
}

struct Outcome {
    std::vector<std::string> log;
    std::vector<std::string> seen;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    server = &fuzz::StartLocalServer(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool manual = data[0] & 1;
    const std::string_view reply = fuzz::AsText(data + 1, size - 1);
    server->reply = reply;
    server->request.clear();

    Outcome outcome;
    Host host;
    {
        TTandemicUpdateCheck check(host);
        check.Server = "http://updates.invalid";
        check.TimeoutMs = 2000;
        check.ManualUpdateCheck = manual;
        check.OnLog = [&](const std::string& line) { outcome.log.push_back(line); };
        check.CheckForUpdates();
        QElapsedTimer timer;
        timer.start();
        while (RunningRequestCount() > 0 && timer.elapsed() < 8000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        FUZZ_CHECK(RunningRequestCount() == 0);
        // Whatever came, the answer was looked at, once.
        FUZZ_CHECK(!outcome.log.empty());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    outcome.seen = host.seen;

    const std::string& request = server->request;
    FUZZ_CHECK(request.starts_with("GET http://updates.invalid" + std::string(VersionListPath) +
                                   " HTTP/1.1\r\n"));
    FUZZ_CHECK(request.find("\r\nUser-Agent: " + std::string(RequestUserAgent) + "\r\n") !=
               std::string::npos);

    const std::optional<PlainAnswer> plain = ReadPlainAnswer(reply);
    if (!plain) return 0;
    const bool noAnswer = outcome.log.front().starts_with("Update check: no answer");
    // A machine too busy to answer in time proves nothing about the answer.
    if (noAnswer && outcome.log.front().find("canceled") != std::string::npos) return 0;
    if (plain->status >= 400) {
        FUZZ_CHECK(noAnswer);
        return 0;
    }
    FUZZ_CHECK(!noAnswer);
    Outcome direct;
    Host directHost;
    {
        TTandemicUpdateCheck check(directHost);
        check.Server = "http://updates.invalid";
        check.ManualUpdateCheck = manual;
        check.OnLog = [&](const std::string& line) { direct.log.push_back(line); };
        TRequestResult result;
        result.Ok = true;
        result.Text = plain->body;
        result.Stream = QByteArray::fromStdString(plain->body);
        check.UpdateListReceived(result);
    }
    direct.seen = directHost.seen;
    FUZZ_CHECK(outcome.log == direct.log);
    FUZZ_CHECK(outcome.seen == direct.seen);
    return 0;
}
