/*
 * Tests TTandemicUpdateCheck end to end against a LocalHttpServer that serves the Linux versions
 * record and the packages. RecordingHost stands in for the main window: it logs each call as a
 * short line in Calls, so tests can compare the whole sequence, and its flags decide how the
 * update dialog and URL opening answer. The fixture points the check at the server, at a Downloads
 * folder inside a TempFolder, at a 300 ms timeout and at a log vector. RunCheck starts a check and
 * waits for both a new server request and the end of every running request, so assertions see the
 * fully handled answer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "NetworkModule.h"
#include "TandemicUpdateCheck.h"
#include "TempFolder.h"
#include "UpdateTestApp.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Records what the check asks of the main window, one line per call.
class RecordingHost : public IUpdateHost {
public:
    // Every host call except progress percents, in order, as the strings the tests compare
    // against.
    std::vector<std::string> Calls;
    std::vector<TTandemicUpdateInfo> Offered;
    // What ShowUpdateInfo returns; true stands for the user choosing to update.
    bool AnswerUpdate = false;
    bool ProgressVisible = false;
    std::vector<int> Percents;
    // These hooks run inside the host calls, so a test can act in the middle of a transfer, for
    // example cancelling it.
    std::function<void()> OnProgressShown;
    std::function<void(int)> OnPercent;

    void ShowMainWindow() override { Calls.push_back("show window"); }
    void BringToFront() override { Calls.push_back("front"); }
    void ShowMessage(const std::string& Text) override { Calls.push_back("message " + Text); }
    void SetCaption(const std::string& Caption) override { Calls.push_back("caption " + Caption); }
    void ShowBalloon(const std::string& Title, const std::string& Text) override {
        Calls.push_back("balloon " + Title + ": " + Text);
    }
    bool ShowUpdateInfo(const TTandemicUpdateInfo& Info) override {
        Calls.push_back("dialog v" + Info.Version);
        Offered.push_back(Info);
        return AnswerUpdate;
    }
    void ShowDownloadProgress() override {
        Calls.push_back("progress shown");
        ProgressVisible = true;
        if (OnProgressShown) OnProgressShown();
    }
    // The check reads visibility back from the host; with it false, no percent is set, as the
    // rounding test shows.
    bool DownloadProgressVisible() const override { return ProgressVisible; }
    // Percents are kept apart from Calls, so the call sequence stays the same however many
    // progress reports a transfer makes.
    void SetDownloadProgress(int Percent) override {
        Percents.push_back(Percent);
        if (OnPercent) OnPercent(Percent);
    }
    void HideDownloadProgress() override {
        Calls.push_back("progress hidden");
        ProgressVisible = false;
    }
    // OpenUrl returns this; with false the check shows the address in a message instead.
    bool BrowserStarts = true;
    bool OpenUrl(const std::string& Url) override {
        Calls.push_back("open " + Url);
        return BrowserStarts;
    }
};

using Calls = std::vector<std::string>;

class UpdateCheckTest : public UpdateTest {
protected:
    // The members are built in declaration order, so server and host exist before check; the log
    // lambda only runs later, once log exists too.
    UpdateCheckTest() {
        check.Server = server.Base();
        check.DownloadFolder = (folder.path() / "Downloads").string();
        check.TimeoutMs = 300;
        check.OnLog = [this](const std::string& line) { log.push_back(line); };
    }

    // Serves body as this system's versions record; a later call replaces the earlier answer for
    // the path.
    void Record(const QByteArray& body) {
        server.Serve("/downloads/linux/versions.txt", {.Body = body});
    }

    // Runs one check and waits until its answer has been handled.
    void RunCheck(const std::function<void()>& start) {
        // Counting first makes the wait below see this check's own request rather than an earlier
        // one.
        const qsizetype asked = server.Requests.size();
        start();
        ASSERT_TRUE(WaitUntil([&] { return server.Requests.size() > asked; }));
        // Running requests reach zero only after the answer has been handled, including any
        // download it started.
        ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0; }));
    }

    LocalHttpServer server;
    TempFolder folder;
    RecordingHost host;
    TTandemicUpdateCheck check{host};
    std::vector<std::string> log;
};

// {{version}} in file is replaced by the version, which gives "tandemic_3.09_amd64.deb".
const QByteArray newer = R"({"version":"3.09","file":"tandemic_{{version}}_amd64.deb",
                             "history":"- Faster saving\n- Fixed the tray"})";
// The caption names the running version, 3.08, the same one the forced check offers.
const std::string caption = "caption Tandemic Software 3.08 -- Update Available";

TEST_F(UpdateCheckTest, ManualCheckOffersANewerVersionWithItsHistory) {
    Record(newer);
    RunCheck([&] { check.ManualCheck(); });
    EXPECT_EQ(host.Calls, (Calls{caption, "show window", "dialog v3.09"}));
    ASSERT_EQ(host.Offered.size(), 1u);
    EXPECT_EQ(host.Offered[0].History, "- Faster saving\n- Fixed the tray");
    EXPECT_EQ(host.Offered[0].FileName, "tandemic_3.09_amd64.deb");
    // "Not Now" leaves UpdateAvailable set, clears ManualUpdateCheck and starts no download.
    EXPECT_TRUE(check.UpdateAvailable) << "\"Not Now\" still leaves the update known";
    EXPECT_FALSE(check.ManualUpdateCheck);
    EXPECT_EQ(server.Requests.size(), 1) << "nothing downloaded after \"Not Now\"";
}

TEST_F(UpdateCheckTest, ManualCheckWithoutAnUpdateSaysSo) {
    // An equal version and a record with no version both count as no update.
    const QByteArray notNewer[] = {R"({"version":"3.08"})", R"({"file":"x.deb"})"};
    for (const QByteArray& record : notNewer) {
        SCOPED_TRACE(record.toStdString());
        host.Calls.clear();
        Record(record);
        RunCheck([&] { check.ManualCheck(); });
        EXPECT_EQ(host.Calls, (Calls{"front", "message No updates available"}));
        EXPECT_FALSE(check.ManualUpdateCheck);
        EXPECT_FALSE(check.UpdateAvailable);
    }
}

TEST_F(UpdateCheckTest, ManualCheckWithoutAUsableRecordSaysTheCheckFailed) {
    // "No updates available" would tell the user something nobody knows.
    const QByteArray unusable[] = {"garbage", "", R"({"version":"three"})"};
    // Garbage, an empty body and a non-numeric version all report the failed check, not "No
    // updates available".
    for (const QByteArray& record : unusable) {
        SCOPED_TRACE(record.toStdString());
        host.Calls.clear();
        Record(record);
        RunCheck([&] { check.ManualCheck(); });
        EXPECT_EQ(host.Calls, (Calls{"front", "message " + std::string(UpdateCheckFailedMessage)}));
        EXPECT_FALSE(check.ManualUpdateCheck);
        EXPECT_FALSE(check.UpdateAvailable);
    }

    host.Calls.clear();
    log.clear();
    // A closed port gives no answer at all, and the first log line must say so.
    check.Server = "http://127.0.0.1:" + std::to_string(ClosedPort());
    check.ManualCheck();
    // RunCheck cannot be used here, since no request ever reaches the server.
    ASSERT_TRUE(WaitUntil([&] { return !host.Calls.empty(); }));
    EXPECT_EQ(host.Calls, (Calls{"front", "message " + std::string(UpdateCheckFailedMessage)}));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("no answer"), std::string::npos) << log[0];
}

// The requests go through the network module, loaded at the first one: without it a check
// ends as a check without an answer, and the log says which file is missing.
TEST_F(UpdateCheckTest, WithoutTheNetworkModuleAManualCheckSaysItFailed) {
    // Pointing at a missing file only shows its effect if no earlier request in this process has
    // loaded the module.
    if (LoadedNetworkModule() != nullptr) GTEST_SKIP() << "the module is loaded in this process";
    const std::string missing = (folder.path() / "gone" / kNetworkModuleFile).string();
    UseNetworkModuleFile(missing);
    check.ManualCheck();
    // Checked right after the call: the load failure is not reported inside ManualCheck but counts
    // as a running request until the event loop delivers it.
    EXPECT_EQ(RunningRequestCount(), 1) << "the failure is answered later, as a transfer's";
    ASSERT_TRUE(WaitUntil([&] { return !host.Calls.empty() && RunningRequestCount() == 0; }));
    EXPECT_EQ(host.Calls, (Calls{"front", "message " + std::string(UpdateCheckFailedMessage)}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("no answer"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(missing), std::string::npos) << log[0];
    EXPECT_TRUE(server.Requests.isEmpty());
    // No module is left loaded after the failed attempt.
    EXPECT_EQ(NetworkModule(), nullptr);

    // An automatic check says nothing to the user.
    host.Calls.clear();
    // The same failure on an automatic check only adds a second log line and makes no host call.
    check.AutomaticCheck();
    ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0 && log.size() == 2; }));
    EXPECT_TRUE(host.Calls.empty());
}

TEST_F(UpdateCheckTest, AutomaticChecksShowTheBalloonOnce) {
    Record(newer);
    RunCheck([&] { check.AutomaticCheck(); });
    RunCheck([&] { check.AutomaticCheck(); });
    // The first automatic check shows the caption and the balloon; the second repeats the caption
    // only.
    EXPECT_EQ(host.Calls, (Calls{caption, "balloon Tandemic: Update Available", caption}));
    EXPECT_TRUE(check.UpdateAvailable);
}

TEST_F(UpdateCheckTest, AutomaticCheckWithoutAnUpdateIsSilent) {
    Record(R"({"version":"3.08"})");
    RunCheck([&] { check.AutomaticCheck(); });
    // A 404 for the record is just as silent on an automatic check.
    server.Serve("/downloads/linux/versions.txt", {.Status = 404, .Body = "gone"});
    RunCheck([&] { check.AutomaticCheck(); });
    EXPECT_EQ(host.Calls, Calls{});
    EXPECT_FALSE(check.UpdateAvailable);
}

TEST_F(UpdateCheckTest, VersionThatIsNoNumberEndsAnAutomaticCheckSilentlyButIsLogged) {
    Record(R"({"version":"three"})");
    // Set beforehand, to show that a non-numeric version leaves the flags untouched instead of
    // clearing them.
    check.UpdateAvailable = true;
    RunCheck([&] { check.AutomaticCheck(); });
    EXPECT_EQ(host.Calls, Calls{});
    EXPECT_TRUE(check.UpdateAvailable) << "the flags keep their values";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Update check: the version \"three\" is not a number");
}

TEST_F(UpdateCheckTest, ForcedCheckOffersTheRunningVersion) {
    Record(R"({"version":"3.08"})");
    // With ForceUpdateCheck set, even the running version 3.08 is offered.
    check.ForceUpdateCheck = true;
    RunCheck([&] { check.ManualCheck(); });
    EXPECT_EQ(host.Calls, (Calls{caption, "show window", "dialog v3.08"}));
}

TEST_F(UpdateCheckTest, InstallUpdatesShowsTheWindowAndChecksManually) {
    Record(R"({"version":"3.08"})");
    RunCheck([&] { check.InstallUpdates(); });
    // InstallUpdates shows the window first, then makes the calls of a manual check.
    EXPECT_EQ(host.Calls, (Calls{"show window", "front", "message No updates available"}));
}

TEST_F(UpdateCheckTest, UpdateDownloadsThePackageIntoTheDownloadFolderAndOpensIt) {
    const QByteArray package(200000, 'p');
    Record(newer);
    server.Serve("/downloads/linux/tandemic_3.09_amd64.deb", {.Body = package, .Pieces = 4});
    host.AnswerUpdate = true;
    RunCheck([&] { check.ManualCheck(); });
    // After RunCheck the package download may still be running; this also waits for the progress
    // dialog to close.
    ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0 && !host.ProgressVisible; }));

    const QString folderPath = QString::fromStdString(check.DownloadFolder);
    const QString savedPath = QDir(folderPath).filePath("tandemic_3.09_amd64.deb");
    // The full sequence: progress shown and hidden, a message naming the saved path, then opening
    // the folder as a file URL.
    EXPECT_EQ(host.Calls,
              (Calls{caption, "show window", "dialog v3.09", "progress shown", "progress hidden",
                     "message The update was saved to:\n" + savedPath.toStdString() +
                         "\n\nOpen this file to install it.",
                     "open " + QUrl::fromLocalFile(folderPath).toString().toStdString()}));
    QFile saved(savedPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), package);
    ASSERT_FALSE(host.Percents.empty());
    EXPECT_EQ(host.Percents.back(), 100);
    // Percents end at 100 and never go down.
    EXPECT_TRUE(std::is_sorted(host.Percents.begin(), host.Percents.end()));
    EXPECT_TRUE(check.UpdateAvailable);
}

TEST_F(UpdateCheckTest, PackageWhoseNameStartsWithAColonLandsInTheDownloadFolder) {
    // Qt reads a path starting with ':' as one of its resources, whatever folder comes before.
    const QByteArray package(1000, 'p');
    Record(R"({"version":"3.09","file":":tandemic_{{version}}_amd64.deb"})");
    server.Serve("/downloads/linux/:tandemic_3.09_amd64.deb", {.Body = package});
    host.AnswerUpdate = true;
    RunCheck([&] { check.ManualCheck(); });
    ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0 && !host.ProgressVisible; }));

    // The saved path is the folder and the name joined by '/', and DownloadTarget reports exactly
    // that.
    const std::string saved = check.DownloadFolder + "/:tandemic_3.09_amd64.deb";
    EXPECT_EQ(check.DownloadTarget(), saved);
    QFile file(QString::fromStdString(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    // The leading ':' must not send the file anywhere but the download folder.
    EXPECT_FALSE(QFile::exists("./:tandemic_3.09_amd64.deb")) << "nothing in the current folder";
}

TEST_F(UpdateCheckTest, RecordWithoutALinuxPackageOpensTheDownloadPage) {
    // A .exe file is no Linux package, so the check opens the download page instead of fetching
    // it.
    Record(R"({"version":"3.10","file":"TandemicSetup-{{version}}.exe"})");
    host.AnswerUpdate = true;
    RunCheck([&] { check.ManualCheck(); });
    EXPECT_EQ(host.Calls, (Calls{caption, "show window", "dialog v3.10",
                                 "open " + server.Base() + "/downloads/"}));
    EXPECT_EQ(server.Requests.size(), 1) << "no installer for another system is fetched";
}

TEST_F(UpdateCheckTest, DownloadPageThatNoBrowserOpensIsShownAsAnAddress) {
    Record(R"({"version":"3.10","file":"TandemicSetup-{{version}}.exe"})");
    host.AnswerUpdate = true;
    host.BrowserStarts = false;
    RunCheck([&] { check.ManualCheck(); });
    const std::string page = server.Base() + "/downloads/";
    // When no browser starts, the same page is shown as an address in a message.
    EXPECT_EQ(host.Calls, (Calls{caption, "show window", "dialog v3.10", "open " + page,
                                 "message No web browser could be started. The new version can be "
                                 "downloaded from:\n" +
                                     page}));
}

// The name goes into the download address and the download folder: one that is more than a
// name would ask the host for another file, or land elsewhere.
TEST_F(UpdateCheckTest, RecordWhoseFileIsNoPlainNameIsUnusable) {
    // Serves the targets the escaping names would reach, so a request for them would succeed and
    // be counted.
    server.Serve("/etc/x.deb", {.Body = "x"});
    server.Serve("/escape.deb", {.Body = "x"});
    host.AnswerUpdate = true;
    // Parent-folder steps, a subfolder, percent-encoded slashes, a query part and a leading dot:
    // each must be refused as not a plain name.
    const QByteArray records[] = {
        R"({"version":"3.10","file":"../../../etc/x.deb"})",
        R"({"version":"3.10","file":"../../escape.deb"})",
        R"({"version":"3.10","file":"sub/tandemic_3.10_amd64.deb"})",
        R"({"version":"3.10","file":"..%2F..%2Fescape.deb"})",
        R"({"version":"3.10","file":"x.deb?../../escape.deb"})",
        R"({"version":"3.10","file":".tandemic.deb"})",
    };
    for (const QByteArray& record : records) {
        SCOPED_TRACE(record.toStdString());
        host.Calls.clear();
        Record(record);
        const qsizetype asked = server.Requests.size();
        RunCheck([&] { check.ManualCheck(); });
        EXPECT_EQ(host.Calls, (Calls{"front", "message " + std::string(UpdateCheckFailedMessage)}));
        // Exactly one new request, the record; the package is never asked for.
        EXPECT_EQ(server.Requests.size(), asked + 1) << "only the record was asked for";
        EXPECT_FALSE(check.UpdateAvailable);
        // A refused name leaves no download target behind.
        EXPECT_EQ(check.DownloadTarget(), "");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString((folder.path() / "escape.deb").string())));
}

TEST_F(UpdateCheckTest, CancelledDownloadWritesNothingAndKeepsRunning) {
    Record(newer);
    server.Serve("/downloads/linux/tandemic_3.09_amd64.deb",
                 {.Body = QByteArray(200000, 'p'), .Pieces = 20});
    host.AnswerUpdate = true;
    // Cancels from the first percent report.
    host.OnPercent = [&](int) { check.CancelDownload(); };  // the user's "Cancel"
    RunCheck([&] { check.ManualCheck(); });
    ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0 && !host.ProgressVisible; }));
    EXPECT_EQ(host.Calls.back(), "progress hidden");
    EXPECT_EQ(host.Percents.size(), 1u) << "the transfer stopped at the next progress call";
    // Nothing saved means the Downloads folder is never even created.
    EXPECT_FALSE(QDir(QString::fromStdString(check.DownloadFolder)).exists());
    EXPECT_EQ(log.back(), "Update download of 3.09 stopped (cancelled), nothing saved");
}

// The names of the files the download folder holds.
std::vector<std::string> Saved(const TTandemicUpdateCheck& check) {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(QString::fromStdString(check.DownloadFolder)).entryList(QDir::Files)) {
        names.push_back(name.toStdString());
    }
    return names;
}

// A download the user cancelled while the server stalled must not come back later and be saved,
// least of all under the name of the version downloaded next.
TEST_F(UpdateCheckTest, CancelledDownloadNeverWritesAFile) {
    // The 300 ms default would end the held first download before Release answers it.
    check.TimeoutMs = 5000;  // the stall outlasts the second download
    host.AnswerUpdate = true;
    Record(newer);
    // Held keeps the first package request open, with no reply, until Release.
    server.Serve("/downloads/linux/tandemic_3.09_amd64.deb", {.Body = "first", .Held = true});
    check.ManualCheck();
    // Two requests: the record and the package.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests.size() == 2; }));
    // Cancelling while the server holds the transfer closes the progress dialog at once.
    check.CancelDownload();
    EXPECT_FALSE(host.ProgressVisible);

    Record(R"({"version":"3.1","file":"tandemic_{{version}}_amd64.deb"})");
    // The second package is missing, so the second download fails, but DownloadTarget now names
    // the 3.1 file.
    server.Serve("/downloads/linux/tandemic_3.1_amd64.deb", {.Status = 404, .Body = "missing"});
    check.ManualCheck();
    ASSERT_TRUE(WaitUntil(
        [&] { return host.Calls.back() == "message " + std::string(DownloadFailedMessage); }));
    EXPECT_EQ(check.DownloadTarget(), check.DownloadFolder + "/tandemic_3.1_amd64.deb");

    // The cancelled first request now gets its answer; its bytes must be dropped rather than saved
    // under the 3.1 name.
    server.Release();
    ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0; }));
    // An extra 100 ms after the requests end gives a late write time to show.
    QTest::qWait(100);
    EXPECT_EQ(Saved(check), std::vector<std::string>{});
    EXPECT_EQ(host.Calls.back(), "message " + std::string(DownloadFailedMessage));
}

// A second download started while the first still runs takes over the dialog; the first one's
// bytes never reach a file, not even the second one's.
TEST_F(UpdateCheckTest, SupersededDownloadNeverWritesAFile) {
    check.TimeoutMs = 5000;
    host.AnswerUpdate = true;
    Record(newer);
    server.Serve("/downloads/linux/tandemic_3.09_amd64.deb", {.Body = "first", .Held = true});
    check.ManualCheck();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests.size() == 2; }));

    Record(R"({"version":"3.1","file":"tandemic_{{version}}_amd64.deb"})");
    server.Serve("/downloads/linux/tandemic_3.1_amd64.deb", {.Body = "second"});
    check.ManualCheck();
    // The second download completes and closes the dialog while the first is still held.
    ASSERT_TRUE(WaitUntil([&] { return !host.ProgressVisible; }));
    server.Release();
    ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0; }));
    QTest::qWait(100);

    // Only the second download's file exists, and it holds "second".
    EXPECT_EQ(Saved(check), std::vector<std::string>{"tandemic_3.1_amd64.deb"});
    EXPECT_EQ(folder.read("Downloads/tandemic_3.1_amd64.deb"), "second");
    // Only one message is shown, the one for the second download; the first one's late answer adds
    // none.
    EXPECT_EQ(std::count_if(host.Calls.begin(), host.Calls.end(),
                            [](const std::string& call) { return call.starts_with("message"); }),
              1);
}

// The other systems' records name installers that cannot run here, so this one's is asked.
TEST_F(UpdateCheckTest, CheckAsksThisSystemsRecord) {
    // The Windows record offers a higher version and must still not be asked for.
    server.Serve("/downloads/windows/versions.txt",
                 {.Body = R"({"version":"3.20","file":"TandemicSetup-{{version}}.exe"})"});
    Record(R"({"version":"3.08","file":"tandemic_{{version}}_amd64.deb"})");
    RunCheck([&] { check.ManualCheck(); });
    ASSERT_EQ(server.Requests.size(), 1);
    EXPECT_TRUE(server.Requests[0].startsWith("GET /downloads/linux/versions.txt HTTP/1.1\r\n"))
        << server.Requests[0].toStdString();
    EXPECT_EQ(host.Calls, (Calls{"front", "message No updates available"}));
}

TEST_F(UpdateCheckTest, FailedOrEmptyDownloadIsReportedAndKeepsTheOldFile) {
    const std::string oldPackage = "an older download";
    // A file with the target name already exists before the download.
    folder.write("Downloads/tandemic_3.09_amd64.deb", oldPackage);
    // A 404 and an empty 200 body both count as a failed download.
    const LocalHttpServer::Answer failures[] = {{.Status = 404, .Body = "missing"},
                                                {.Status = 200, .Body = ""}};
    for (const auto& failure : failures) {
        host.Calls.clear();
        Record(newer);
        server.Serve("/downloads/linux/tandemic_3.09_amd64.deb", failure);
        host.AnswerUpdate = true;
        RunCheck([&] { check.ManualCheck(); });
        ASSERT_TRUE(WaitUntil([&] { return RunningRequestCount() == 0 && !host.ProgressVisible; }));
        EXPECT_EQ(host.Calls.back(), "message The update could not be downloaded.");
        // The earlier file keeps its contents after either failure.
        EXPECT_EQ(folder.read("Downloads/tandemic_3.09_amd64.deb"), oldPackage);
    }
}

// 12.5 rounds down to 12 and 37.5 up to 38, halves going to the even neighbour. A total of 0 or a
// hidden dialog sets no percent.
TEST_F(UpdateCheckTest, ProgressRoundsHalvesToEven) {
    const struct {
        int32_t position, total;
        bool visible;
        std::vector<int> percents;
    } cases[] = {
        {1, 8, true, {12}},   // 12.5
        {3, 8, true, {38}},   // 37.5
        {2, 3, true, {67}},   // 66.67
        {8, 8, true, {100}},  //
        {5, 0, true, {}},     // no length announced
        {1, 2, false, {}},    // dialog not shown
    };
    for (const auto& c : cases) {
        host.Percents.clear();
        host.ProgressVisible = c.visible;
        // Called directly, with no transfer running; it answers true, meaning go on, in every
        // case, even when it reports nothing.
        EXPECT_TRUE(check.UpdateDownloadProgress(c.position, c.total));
        EXPECT_EQ(host.Percents, c.percents);
    }
}

}  // namespace
