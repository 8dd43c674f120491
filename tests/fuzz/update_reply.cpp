// The update server's answer to the version-list request, as the update check receives it: the
// first byte says whether the request succeeded and who started the check, the rest is the body.

#include "FuzzSupport.h"
#include "TandemicUpdate.h"
#include "TandemicUpdateCheck.h"

using namespace tandemic;

namespace {

class Host : public IUpdateHost {
public:
    int messages = 0;
    bool offered = false;
    void ShowMainWindow() override {}
    void BringToFront() override {}
    void ShowMessage(const std::string&) override { ++messages; }
    void SetCaption(const std::string&) override {}
    void ShowBalloon(const std::string&, const std::string&) override {}
    // Declined, so no download starts.
    bool ShowUpdateInfo(const TTandemicUpdateInfo& info) override {
        offered = true;
        FUZZ_CHECK(info.Available);
        return false;
    }
    void ShowDownloadProgress() override {}
    bool DownloadProgressVisible() const override { return false; }
    void SetDownloadProgress(int) override {}
    void HideDownloadProgress() override {}
    bool OpenUrl(const std::string&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string body(fuzz::AsText(data + 1, size - 1));

    TTandemicUpdateInfo info;
    const TUpdateRecord record = TTandemicUpdater().ParseUpdateInfo(body, info);
    if (record == TUpdateRecord::Read && info.Available) {
        const auto version = VersionNumber(info.Version);
        FUZZ_CHECK(version && *version > *VersionNumber(TandemicVersion));
    }

    Host host;
    TTandemicUpdateCheck check(host);
    check.ManualUpdateCheck = flags & 1;
    check.ForceUpdateCheck = flags & 2;
    check.UpdateAvailable = flags & 4;
    TRequestResult result;
    result.Ok = flags & 8;
    if (result.Ok) {
        result.Text = body;
        result.Stream = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
    } else {
        result.Error = "Connection refused";
    }
    check.UpdateListReceived(result);
    // A check the user started always answers, one way or another.
    if (flags & 1) FUZZ_CHECK(host.messages + host.offered == 1);
    FUZZ_CHECK(!check.ManualUpdateCheck);
    return 0;
}
