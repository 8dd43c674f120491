#pragma once

#include <QDialog>

#include "TandemicUpdate.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tandemic {

// "Update available": the offered version and its history; "&Update" accepts, "Not Now" rejects.
class TfrmUpdateInfo : public QDialog {
    Q_OBJECT

public:
    explicit TfrmUpdateInfo(QWidget* parent = nullptr);

    // The boxes from the record: "v" + version, date, size as text, history.
    void Fill(const TTandemicUpdateInfo& Info);

    QLineEdit* edVersion;
    QPlainTextEdit* mNotes;
    // The record carries no date and no size, so these stay out of sight.
    QLineEdit* edDate;
    QLineEdit* edSize;
    QPushButton* btnUpdate;
    QPushButton* btnNotNow;

protected:
    void showEvent(QShowEvent* event) override;
};

// Keeps a dialog in the middle of the screen it is on (or of the primary screen).
void CentreOnScreen(QWidget& window);

}  // namespace tandemic
