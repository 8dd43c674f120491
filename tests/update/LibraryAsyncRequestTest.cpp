/*
 * Tests the asynchronous request and download functions against a LocalHttpServer that runs on the
 * test's own event loop. Fetch and Get wrap AsyncRequest and AsyncDownload. Each one spins the
 * event loop until a result arrives, waits a little longer to catch a second delivery, and expects
 * exactly one. TearDown then requires that RunningRequestCount is back to zero, so every test must
 * let its requests finish or end them through their owner. The cases cover a plain text answer,
 * each kind of failure, progress reports, byte limits, a refusal from the progress callback, the
 * owner being destroyed and parallel requests.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "LibraryAsyncRequest.h"
#include "LocalHttpServer.h"
#include "UpdateTestApp.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

class AsyncRequestTest : public UpdateTest {
protected:
    // Runs after every test body; a request still counted here is one that was neither delivered
    // nor ended with its owner.
    void TearDown() override { EXPECT_EQ(RunningRequestCount(), 0); }

    // Starts a request and waits for its one result.
    TRequestResult Fetch(const std::string& url, int timeoutMs = RequestTimeoutMs) {
        // The callback captures this local vector by reference; the waits below keep the frame
        // alive until the answer has been stored.
        std::vector<TRequestResult> results;
        AsyncRequest(url, [&](const TRequestResult& result) { results.push_back(result); },
                     {.Owner = nullptr, .TimeoutMs = timeoutMs});
        // Checked before the event loop has run, so an answer delivered from inside AsyncRequest
        // itself fails here; even the empty-address case must be answered later.
        EXPECT_TRUE(results.empty()) << "the starter returns before the answer";
        EXPECT_TRUE(WaitUntil([&] { return !results.empty(); }));
        // qWait keeps the event loop running for 20 ms, long enough for a duplicate callback to
        // land in results.
        QTest::qWait(20);  // a second delivery would show up here
        EXPECT_EQ(results.size(), 1u);
        // Falls back to a default result when nothing arrived, so the caller's own checks still
        // run after the failed expectation above.
        return results.empty() ? TRequestResult{} : results.front();
    }

    struct Download {
        std::vector<TRequestResult> results;
        std::vector<std::pair<int32_t, int32_t>> progress;
    };
    // When answer is given, it decides what the progress callback returns; without one the
    // callback returns true and the transfer goes on.
    Download Get(const std::string& url, std::function<bool(int32_t, int32_t)> answer = nullptr) {
        // Shared ownership lets both callbacks hold the record by value, independent of this stack
        // frame.
        auto download = std::make_shared<Download>();
        AsyncDownload(
            url, [download](const TRequestResult& result) { download->results.push_back(result); },
            [download, answer](int32_t position, int32_t total) {
                download->progress.emplace_back(position, total);
                return answer ? answer(position, total) : true;
            });
        EXPECT_TRUE(WaitUntil([&] { return !download->results.empty(); }));
        QTest::qWait(20);
        EXPECT_EQ(download->results.size(), 1u);
        return *download;
    }

    LocalHttpServer server;
};

TEST_F(AsyncRequestTest, DeliversTheBodyAsTextWithTheFixedUserAgent) {
    server.Serve("/versions.txt", {.Body = R"({"version":"3.09"})"});
    const TRequestResult result = Fetch(server.Url("/versions.txt"));
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Text, R"({"version":"3.09"})");
    // Stream carries the raw bytes and Text the same body as a string; for a plain request both
    // must match the served body.
    EXPECT_EQ(result.Stream, QByteArray(R"({"version":"3.09"})"));
    // The request head must be a single GET with the path as given and HTTP/1.1, and its
    // User-Agent must be exactly the fixed string below.
    ASSERT_EQ(server.Requests.size(), 1);
    EXPECT_TRUE(server.Requests.front().startsWith("GET /versions.txt HTTP/1.1\r\n"));
    EXPECT_EQ(server.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
}

// Every case must end with Ok false, a non-empty Error, and both Text and Stream empty, so no
// partial body ever passes through.
TEST_F(AsyncRequestTest, EveryFailureIsOneEmptyAnswer) {
    server.Serve("/error", {.Status = 500, .Body = "server trouble"});
    server.Serve("/silent", LocalHttpServer::SilentAnswer());
    LocalHttpServer::Answer cut{.Body = "only the start"};
    // The server announces 1000 bytes but sends only the 14 in Body and then closes, which makes a
    // transfer cut short.
    cut.ClaimedLength = 1000;
    server.Serve("/cut", cut);
    // One byte over MaxTextResponseBytes, sent in 8 writes, so the limit must be enforced on a
    // body that arrives in pieces.
    server.Serve("/huge", {.Body = QByteArray(MaxTextResponseBytes + 1, 'x'), .Pieces = 8});
    // ClosedPort gives a port on which nothing listens, so the connection is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"not found", server.Url("/missing")},
        {"server error", server.Url("/error")},
        {"connection refused", refused},
        {"time-out", server.Url("/silent")},
        {"connection closed before the announced length", server.Url("/cut")},
        {"answer too large for a record", server.Url("/huge")},
        {"empty address", ""},
        {"not an address", "::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 200 ms timeout keeps the silent case short; the other cases fail before it runs out.
        const TRequestResult result = Fetch(c.url, 200);
        EXPECT_FALSE(result.Ok);
        EXPECT_FALSE(result.Error.empty());
        EXPECT_EQ(result.Text, "");
        EXPECT_TRUE(result.Stream.isEmpty());
    }
}

TEST_F(AsyncRequestTest, EmptyAddressMakesNoConnection) {
    Fetch("");
    // The server saw no request, so the empty address fails before any connection is made.
    EXPECT_TRUE(server.Requests.isEmpty());
}

TEST_F(AsyncRequestTest, DownloadReportsProgressUpToTheAnnouncedLength) {
    QByteArray body(64 * 1024, '\0');
    // Fills the body with varied bytes, zeros among them, so a truncated or text-converted body
    // would not compare equal.
    for (int i = 0; i < body.size(); ++i) body[i] = char(i * 7);
    server.Serve("/setup.deb", {.Body = body, .Pieces = 4});
    const Download download = Get(server.Url("/setup.deb"));
    ASSERT_EQ(download.results.size(), 1u);
    EXPECT_TRUE(download.results[0].Ok);
    EXPECT_EQ(download.results[0].Stream, body);
    EXPECT_EQ(download.results[0].Text, "") << "a download is not copied into the text";
    // The body goes out in pieces; a busy machine may still read them in one go.
    ASSERT_FALSE(download.progress.empty());
    // Every report must carry the announced length (65536) as its total, and positions may never
    // go back.
    for (size_t i = 0; i < download.progress.size(); ++i) {
        EXPECT_EQ(download.progress[i].second, body.size());
        if (i > 0) {
            EXPECT_GE(download.progress[i].first, download.progress[i - 1].first);
        }
    }
    // The final report must reach the full length.
    EXPECT_EQ(download.progress.back().first, body.size());
}

TEST_F(AsyncRequestTest, DownloadWithoutAnnouncedLengthReportsTotalZero) {
    server.Serve("/setup.deb",
                 {.Body = QByteArray(10000, 'a'), .AnnounceLength = false, .Pieces = 3});
    const Download download = Get(server.Url("/setup.deb"));
    ASSERT_EQ(download.results.size(), 1u);
    EXPECT_TRUE(download.results[0].Ok);
    EXPECT_EQ(download.results[0].Stream.size(), 10000);
    ASSERT_FALSE(download.progress.empty());
    // Without a Content-Length the callback gets a total of 0 on every report.
    for (const auto& [position, total] : download.progress) EXPECT_EQ(total, 0);
}

TEST_F(AsyncRequestTest, DownloadLargerThanItsLimitFails) {
    server.Serve("/announced.deb", {.Body = QByteArray(5000, 'a'), .Pieces = 5});
    server.Serve("/unannounced.deb",
                 {.Body = QByteArray(5000, 'a'), .AnnounceLength = false, .Pieces = 5});
    // The limit must hold both when the size is known from the header and when it only shows as
    // bytes arrive.
    for (const char* path : {"/announced.deb", "/unannounced.deb"}) {
        SCOPED_TRACE(path);
        std::vector<TRequestResult> results;
        AsyncDownload(
            server.Url(path), [&](const TRequestResult& result) { results.push_back(result); },
            [](int32_t, int32_t) { return true; }, {.MaxBytes = 1000});
        ASSERT_TRUE(WaitUntil([&] { return !results.empty(); }));
        EXPECT_FALSE(results[0].Ok);
        EXPECT_TRUE(results[0].Stream.isEmpty());
        EXPECT_NE(results[0].Error.find("larger than 1000"), std::string::npos) << results[0].Error;
    }
}

TEST_F(AsyncRequestTest, ProgressAnsweringFalseStopsTheTransferAndStillDeliversOnce) {
    server.Serve("/setup.deb", {.Body = QByteArray(100000, 'a'), .Pieces = 50});
    // The callback refuses at its very first call.
    const Download download = Get(server.Url("/setup.deb"), [](int32_t, int32_t) { return false; });
    ASSERT_EQ(download.results.size(), 1u);
    EXPECT_FALSE(download.results[0].Ok);
    EXPECT_TRUE(download.results[0].Stream.isEmpty());
    // A single progress report proves the transfer stopped at the first false.
    EXPECT_EQ(download.progress.size(), 1u) << "no progress after the refusal";
}

TEST_F(AsyncRequestTest, RequestsEndWithTheirOwnerWithoutAnAnswer) {
    // The silent path never answers, so only the owner's destruction can end this request.
    server.Serve("/silent", LocalHttpServer::SilentAnswer());
    bool called = false;
    auto owner = std::make_unique<QObject>();
    AsyncRequest(server.Url("/silent"), [&](const TRequestResult&) { called = true; },
                 {.Owner = owner.get()});
    // Waits until the request has reached the server, so it is really in flight when the owner
    // goes.
    ASSERT_TRUE(WaitUntil([&] { return !server.Requests.isEmpty(); }));
    EXPECT_EQ(RunningRequestCount(), 1);
    owner.reset();
    // Checked without running the event loop: destroying the owner ends the request at once.
    EXPECT_EQ(RunningRequestCount(), 0);
    QTest::qWait(20);
    // Even after the event loop has run, the callback must not have been called for a request
    // whose owner is gone.
    EXPECT_FALSE(called);
}

TEST_F(AsyncRequestTest, ParallelRequestsEachGetTheirOwnAnswer) {
    // /a goes out in 5 pieces and /b in one, so the answers may come in either order; sorting
    // makes the check independent of that order.
    server.Serve("/a", {.Body = "first", .Pieces = 5});
    server.Serve("/b", {.Body = "second"});
    std::vector<std::string> answers;
    AsyncRequest(server.Url("/a"), [&](const TRequestResult& r) { answers.push_back(r.Text); });
    AsyncRequest(server.Url("/b"), [&](const TRequestResult& r) { answers.push_back(r.Text); });
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }));
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
