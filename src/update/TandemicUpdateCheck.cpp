/*
 * Runs the update check against the server's version record and drives a package download through
 * IUpdateHost. CheckForUpdates sends the record request, owned by requests_. UpdateListReceived
 * parses the answer and reports according to ManualUpdateCheck; it then either raises the balloon
 * or, for a manual check, shows the update dialog and calls StartDownload. Each download is a
 * shared TDownload, held by its handlers and pointed to by download_. StopDownload and
 * CancelDownload mark it cancelled and release its Transfer object, and UpdateDownloaded saves a
 * completed body through QSaveFile.
 */
#include "TandemicUpdateCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

namespace tandemic {

TTandemicUpdateCheck::TTandemicUpdateCheck(IUpdateHost& Host)
    : DownloadFolder(
          QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString()),
      host_(Host) {}

void TTandemicUpdateCheck::Log(const std::string& line) const {
    if (OnLog) OnLog(line);
}

void TTandemicUpdateCheck::CheckForUpdates() {
    // The handler captures this. requests_ owns the request, so destroying this check abandons the
    // request rather than letting the handler reach a destroyed object.
    AsyncRequest(Server + VersionListPath,
                 [this](const TRequestResult& result) { UpdateListReceived(result); },
                 {.Owner = &requests_, .TimeoutMs = TimeoutMs});
}

void TTandemicUpdateCheck::ManualCheck() {
    // The flag is read when the answer arrives, so an AutomaticCheck started before that answer
    // makes it silent again.
    ManualUpdateCheck = true;
    CheckForUpdates();
}

void TTandemicUpdateCheck::InstallUpdates() {
    host_.ShowMainWindow();
    ManualCheck();
}

void TTandemicUpdateCheck::AutomaticCheck() {
    ManualUpdateCheck = false;
    CheckForUpdates();
}

void TTandemicUpdateCheck::UpdateListReceived(const TRequestResult& Result) {
    // A failed request still goes on. Its Text is empty, so parsing yields None and the case is
    // handled below.
    if (!Result.Ok) Log("Update check: no answer from the server (" + Result.Error + ")");

    TTandemicUpdateInfo info;
    TTandemicUpdater updater;
    // With ForceUpdateCheck, the running version "0.01" makes any listed number above it count as
    // newer.
    updater.RunningVersion = ForceUpdateCheck ? ForcedRunningVersion : TandemicVersion;
    const TUpdateRecord record = updater.ParseUpdateInfo(Result.Text, info);
    switch (record) {
        case TUpdateRecord::BadVersion:
            Log("Update check: the version \"" + info.Version + "\" is not a number");
            break;
        case TUpdateRecord::BadFile:
            Log("Update check: the file \"" + info.FileName + "\" is not a plain file name");
            break;
        case TUpdateRecord::None:
            // None after a successful request means the body was not JSON; after a failed one, the
            // failure was already logged above.
            if (Result.Ok) Log("Update check: the version record is not JSON");
            break;
        case TUpdateRecord::Read:
            Log("Update check: version " + (info.Version.empty() ? "missing" : info.Version) +
                (info.Available ? ", newer" : ", not newer"));
            break;
    }
    if (record != TUpdateRecord::Read) {
        // The user who asked learns that the check failed; an automatic check stays silent.
        if (ManualUpdateCheck) {
            host_.BringToFront();
            host_.ShowMessage(UpdateCheckFailedMessage);
            ManualUpdateCheck = false;
        }
        // None does not return here. info still has Available false, so the block below ends the
        // check, and ManualUpdateCheck is already cleared, so no second message appears.
        if (record == TUpdateRecord::BadVersion || record == TUpdateRecord::BadFile) return;
    }

    if (!info.Available) {
        if (ManualUpdateCheck) {
            host_.BringToFront();
            host_.ShowMessage(NoUpdatesMessage);
        }
        ManualUpdateCheck = false;
        return;
    }

    host_.SetCaption(UpdateCaption);
    if (ManualUpdateCheck) {
        ManualUpdateCheck = false;
        // While the modal dialog is open UpdateAvailable reads false, and afterwards true,
        // whatever the user chose.
        UpdateAvailable = false;
        host_.ShowMainWindow();
        if (host_.ShowUpdateInfo(info)) StartDownload(info);
        UpdateAvailable = true;
    } else {
        // The balloon appears only on the first automatic find; later ticks only set the caption
        // again.
        if (!UpdateAvailable) host_.ShowBalloon(UpdateBalloonTitle, UpdateBalloonText);
        UpdateAvailable = true;
    }
    ManualUpdateCheck = false;
}

void TTandemicUpdateCheck::StartDownload(const TTandemicUpdateInfo& info) {
    // The record holds a plain file name here (anything else made it unusable): it cannot
    // choose where the file lands nor which file of the host is asked for.
    const QString name = QString::fromStdString(info.FileName);
    // A name that fails either test, an empty one included, sends the user to the download page
    // instead of downloading.
    if (!IsPlainFileName(info.FileName) || !IsLinuxPackage(info.FileName)) {
        Log("Update " + info.Version + ": no package for this system in the record (\"" +
            info.FileName + "\"), opening the download page");
        const std::string page = Server + DownloadPagePath;
        if (!host_.OpenUrl(page)) {
            Log("Update: no web browser could be started for " + page);
            host_.ShowMessage(NoBrowserMessage(page));
        }
        return;
    }
    // Only one download runs at a time. A running earlier one is stopped first, so its late answer
    // finds Cancelled and is ignored.
    if (download_ != nullptr && !download_->Cancelled && !download_->Ended) {
        StopDownload(*download_, "superseded by version " + info.Version);
    }
    auto download = std::make_shared<TDownload>();
    download->Version = info.Version;
    // Joined by hand: QDir::filePath takes a name starting with ':' for a path of its own (a Qt
    // resource), and the package would land in the current folder instead.
    download->Target =
        (QDir(QString::fromStdString(DownloadFolder)).path() + '/' + name).toStdString();
    // Each download gets its own owner object under requests_, so stopping it removes just this
    // transfer.
    download->Transfer = new QObject(&requests_);
    download_ = download;
    host_.ShowDownloadProgress();
    AsyncDownload(
        Server + DownloadFolderPath + info.FileName,
        [this, download](const TRequestResult& result) { UpdateDownloaded(download, result); },
        [this, download](int32_t position, int32_t total) {
            // Checks this download's own flag, then the latest download's through
            // UpdateDownloadProgress. Either one cancelled returns false and stops the transfer.
            return !download->Cancelled && UpdateDownloadProgress(position, total);
        },
        {.Owner = download->Transfer, .TimeoutMs = TimeoutMs});
}

void TTandemicUpdateCheck::StopDownload(TDownload& download, const std::string& why) {
    download.Cancelled = true;
    // Later: the request may be the one calling us, from its progress report.
    if (download.Transfer != nullptr) download.Transfer->deleteLater();
    Log("Update download of " + download.Version + " stopped (" + why + "), nothing saved");
}

void TTandemicUpdateCheck::CancelDownload() {
    host_.HideDownloadProgress();
    if (download_ != nullptr && !download_->Cancelled && !download_->Ended) {
        StopDownload(*download_, "cancelled");
    }
}

std::string TTandemicUpdateCheck::DownloadTarget() const {
    return download_ != nullptr ? download_->Target : std::string();
}

bool TTandemicUpdateCheck::UpdateDownloadProgress(int32_t Position, int32_t Total) {
    // Position 5 of Total 8 gives 62.5, which rounds to 62. Without a Total the bar stays where it
    // is.
    if (Total > 0 && host_.DownloadProgressVisible()) {
        // Halves go to the even neighbour (the default rounding mode).
        host_.SetDownloadProgress(
            static_cast<int>(std::nearbyint(static_cast<double>(Position) / Total * 100.0)));
    }
    return download_ == nullptr || !download_->Cancelled;
}

void TTandemicUpdateCheck::UpdateDownloaded(const std::shared_ptr<TDownload>& download,
                                            const TRequestResult& Result) {
    if (download->Cancelled) return;  // the dialog belongs to another download, or to none
    // Marked ended first, so a Cancel that arrives while a message box below is open does nothing.
    download->Ended = true;
    if (download->Transfer != nullptr) download->Transfer->deleteLater();
    host_.HideDownloadProgress();
    if (!Result.Ok || Result.Stream.isEmpty()) {
        Log("Update download failed (" + (Result.Ok ? std::string("empty") : Result.Error) + ")");
        host_.ShowMessage(DownloadFailedMessage);
        return;
    }

    const QString target = QString::fromStdString(download->Target);
    const QString folder = QFileInfo(target).absolutePath();
    QSaveFile file(target);  // an existing file is replaced only by a complete new one
    // mkpath also succeeds when the folder already exists. A short write or a failed commit leaves
    // any earlier file at the target as it was.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(Result.Stream) != Result.Stream.size() || !file.commit()) {
        Log("Update could not be saved to " + download->Target + " (" +
            file.errorString().toStdString() + ")");
        host_.ShowMessage(SaveFailedMessage + download->Target);
        return;
    }
    Log("Update saved to " + download->Target);
    // The user installs the package from its folder; nothing here needs the program to end.
    host_.ShowMessage(DownloadedMessage(download->Target));
    host_.OpenUrl(QUrl::fromLocalFile(folder).toString().toStdString());
}

std::string NoBrowserMessage(const std::string& Url) {
    return "No web browser could be started. The new version can be downloaded from:\n" + Url;
}

std::string DownloadedMessage(const std::string& Target) {
    return "The update was saved to:\n" + Target + "\n\nOpen this file to install it.";
}

}  // namespace tandemic
