#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "DeviceRuns.h"

namespace tandemic {

// The window a device run reports to; shown without blocking and reused for every run.
class TfrmTandemicSaveProgress : public QDialog, public IDeviceRunProgress {
    Q_OBJECT
public:
    explicit TfrmTandemicSaveProgress(QWidget* parent = nullptr);

    QLabel* labCurrentDevice = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPlainTextEdit* mLog = nullptr;
    QPushButton* btnClose = nullptr;

    void btnCloseClick() { close(); }

    // IDeviceRunProgress. Progress is the main window's UpdateSaveProgress: it processes pending
    // events, which keeps the windows painted during the blocking device calls.
    void BeginRun() override;
    void SetCurrentDevice(const std::string& text) override;
    void Progress(const std::string& message, double percent) override;
    void LogLine(const std::string& line) override;
    void EndRun() override;

protected:
    // While a run is going the window stays: its end (and any error) must be seen.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void scrollLogToEnd();

    bool running_ = false;
    bool followLog_ = true;
};

}  // namespace tandemic
