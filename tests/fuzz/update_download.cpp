// A manual update check whose offer the user accepts, and the download's answer as the server
// sends it: the first field is the package's file name in the version record, the rest goes back
// byte for byte on the download's connection (status line, headers and body), which then closes.
// Whatever comes, the download ends with one message, and a package lands only in the download
// folder, whole, under the record's file name.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "FuzzSupport.h"
#include "TandemicUpdate.h"
#include "TandemicUpdateCheck.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

class Host : public IUpdateHost {
public:
    std::vector<std::string> messages;
    bool progressShown = false;
    void ShowMainWindow() override {}
    void BringToFront() override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void SetCaption(const std::string&) override {}
    void ShowBalloon(const std::string&, const std::string&) override {}
    bool ShowUpdateInfo(const TTandemicUpdateInfo&) override { return true; }
    void ShowDownloadProgress() override { progressShown = true; }
    bool DownloadProgressVisible() const override { return progressShown; }
    void SetDownloadProgress(int percent) override { FUZZ_CHECK(percent >= 0 && percent <= 100); }
    void HideDownloadProgress() override { progressShown = false; }
    bool OpenUrl(const std::string&) override {
        ++opened;
        return true;
    }
    int opened = 0;
};

fuzz::LocalServer* server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    server = &fuzz::StartLocalServer(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const std::string fileName(in.Field());
    const std::string_view reply = in.Rest();
    server->reply = reply;

    // The record as the server lists it; the file name is escaped for JSON.
    std::string escaped;
    for (const unsigned char c : fileName) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        escaped += hex;
    }
    const std::string record = R"({"version": "99.1", "file": ")" + escaped + R"("})";

    const fs::path downloads = fuzz::ScratchFolder() / "downloads" / "here";
    fs::remove_all(fuzz::ScratchFolder() / "downloads");

    Host host;
    {
        TTandemicUpdateCheck check(host);
        check.Server = "http://updates.invalid";
        check.DownloadFolder = downloads.string();
        check.TimeoutMs = 2000;
        check.ManualUpdateCheck = true;
        TRequestResult list;
        list.Ok = true;
        list.Text = record;
        list.Stream = QByteArray::fromStdString(record);
        check.UpdateListReceived(list);

        // A download that started ends with one message; one that did not opened the page.
        QElapsedTimer timer;
        timer.start();
        while (host.opened == 0 && host.messages.empty() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        FUZZ_CHECK(host.opened == 1 || host.messages.size() == 1);
        FUZZ_CHECK(!host.progressShown || host.messages.empty());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the download folder may have been written, and at most the one package in it.
    std::vector<fs::path> written;
    if (fs::exists(fuzz::ScratchFolder() / "downloads")) {
        for (const auto& entry :
             fs::recursive_directory_iterator(fuzz::ScratchFolder() / "downloads")) {
            if (!entry.is_directory()) written.push_back(entry.path());
        }
    }
    FUZZ_CHECK(written.size() <= 1);
    const bool saved =
        !host.messages.empty() && host.messages[0].rfind("The update was saved", 0) == 0;
    FUZZ_CHECK(saved == !written.empty());
    if (!written.empty()) {
        FUZZ_CHECK(written[0].parent_path() == downloads);
        FUZZ_CHECK(IsLinuxPackage(written[0].filename().string()));
        FUZZ_CHECK(!host.messages.empty() &&
                   host.messages[0] == DownloadedMessage(written[0].string()));
        FUZZ_CHECK(fs::file_size(written[0]) > 0 && fs::file_size(written[0]) <= reply.size());
    }
    return 0;
}
