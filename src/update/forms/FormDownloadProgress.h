#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tandemic {

// "Downloading Update": stays above other windows and cannot be closed while the download
// runs, except through "Cancel".
class TfrmDownloadProgress : public QDialog {
    Q_OBJECT

public:
    explicit TfrmDownloadProgress(QWidget* parent = nullptr);

    // Cleared by every show; a close request is refused while it is false.
    bool AllowClose = false;
    // The user's "Cancel", before the dialog hides.
    std::function<void()> OnCancel;

    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CancelClick();
};

}  // namespace tandemic
