#pragma once

// The update check of the main window: automatic and manual checks, the answer to the user,
// and the download of a newer package. Windows and the tray are reached through IUpdateHost.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "LibraryAsyncRequest.h"
#include "LogEvent.h"
#include "TandemicUpdate.h"

namespace tandemic {

inline constexpr const char* NoUpdatesMessage = "No updates available";
// A manual check that got no usable record: "No updates available" would not be true.
inline constexpr const char* UpdateCheckFailedMessage =
    "Could not check for updates. Please try again later.";
inline constexpr const char* UpdateCaption = "Tandemic Software 3.08 -- Update Available";
inline constexpr const char* UpdateBalloonTitle = "Tandemic";
inline constexpr const char* UpdateBalloonText = "Update Available";
inline constexpr const char* DownloadFailedMessage = "The update could not be downloaded.";
inline constexpr const char* SaveFailedMessage = "The update could not be saved to ";

// Said when the download page is to be opened but no browser starts: the address to type.
std::string NoBrowserMessage(const std::string& Url);

// Said after a finished download: where the package is and how it is installed.
std::string DownloadedMessage(const std::string& Target);

// What the check needs from the main window. All calls come on the GUI thread.
class IUpdateHost {
public:
    virtual ~IUpdateHost() = default;

    virtual void ShowMainWindow() = 0;
    virtual void BringToFront() = 0;
    virtual void ShowMessage(const std::string& Text) = 0;
    virtual void SetCaption(const std::string& Caption) = 0;
    virtual void ShowBalloon(const std::string& Title, const std::string& Text) = 0;
    // Fills the update dialog and shows it modally; true when the user chose "&Update".
    virtual bool ShowUpdateInfo(const TTandemicUpdateInfo& Info) = 0;
    // Progress bar to 0, the download dialog shown without blocking.
    virtual void ShowDownloadProgress() = 0;
    virtual bool DownloadProgressVisible() const = 0;
    virtual void SetDownloadProgress(int Percent) = 0;
    // Lets the download dialog close and hides it.
    virtual void HideDownloadProgress() = 0;
    // A web page, or a folder as a file:// address, in the desktop's own program; false when no
    // program could be started for it.
    virtual bool OpenUrl(const std::string& Url) = 0;
};

class TTandemicUpdateCheck {
public:
    explicit TTandemicUpdateCheck(IUpdateHost& Host);

    // The running check was started by the user.
    bool ManualUpdateCheck = false;
    // A newer version was found: the tray offers "Install Updates" and the balloon is not repeated.
    bool UpdateAvailable = false;
    // Compare with ForcedRunningVersion, so that any listed version counts as newer.
    bool ForceUpdateCheck = false;

    // Scheme and host the record and the package are fetched from.
    std::string Server = UpdateServer;
    // Where a downloaded package is saved (created when missing).
    std::string DownloadFolder;
    int TimeoutMs = RequestTimeoutMs;
    TLogEvent OnLog;

    // Starts the version-list request; its answer goes to UpdateListReceived.
    void CheckForUpdates();
    // Help and tray "Check for Updates".
    void ManualCheck();
    // Tray "Install Updates".
    void InstallUpdates();
    // The update timer's tick.
    void AutomaticCheck();

    void UpdateListReceived(const TRequestResult& Result);
    // Moves the download dialog's bar; false once the user has cancelled the latest download.
    bool UpdateDownloadProgress(int32_t Position, int32_t Total);
    // The download dialog's "Cancel": the latest download stops at once and saves nothing.
    void CancelDownload();

    // The file the latest started download is saved as.
    std::string DownloadTarget() const;

private:
    // One started download. Its result handlers hold it, so a late answer of a cancelled or
    // superseded download still finds its own flag and target, never those of a later one.
    struct TDownload {
        std::string Version;
        std::string Target;
        bool Cancelled = false;      // by the user, or by a later download
        bool Ended = false;          // its answer has been handled
        QPointer<QObject> Transfer;  // owns the request; deleting it abandons the transfer
    };

    void Log(const std::string& line) const;
    void StartDownload(const TTandemicUpdateInfo& info);
    void StopDownload(TDownload& download, const std::string& why);
    void UpdateDownloaded(const std::shared_ptr<TDownload>& download, const TRequestResult& Result);

    IUpdateHost& host_;
    std::shared_ptr<TDownload> download_;  // the latest started
    QObject requests_;                     // owns the running requests: they end with this check
};

}  // namespace tandemic
