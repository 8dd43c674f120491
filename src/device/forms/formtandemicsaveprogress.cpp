/*
 * Implements the non-modal window a device run reports to through IDeviceRunProgress. BeginRun
 * resets and shows it with Close hidden, and EndRun shows Close again. Between these two calls,
 * running_ makes closeEvent and reject ignore every attempt to close, whether by the title bar or
 * by Escape. Progress and LogLine repaint immediately because the run blocks the event loop;
 * Progress also processes pending non-input events. followLog_ records whether the log is scrolled
 * to its end, so that changes in size keep the last line visible.
 */
#include "formtandemicsaveprogress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace tandemic {

TfrmTandemicSaveProgress::TfrmTandemicSaveProgress(QWidget* parent) : QDialog(parent) {
    setObjectName("frmTandemicSaveProgress");
    setWindowTitle("Saving To Tandemic...");
    setModal(false);

    labCurrentDevice = new QLabel("Saving to device 1 of 2", this);
    labCurrentDevice->setObjectName("labCurrentDevice");
    QFont bold = labCurrentDevice->font();
    bold.setBold(true);
    labCurrentDevice->setFont(bold);
    labCurrentDevice->setWordWrap(true);  // the closing label may carry a reason and its fix

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    // Percent is scaled by the maximum in Progress, so the 0 to 100 range is not assumed there.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    mLog = new QPlainTextEdit(this);
    mLog->setObjectName("mLog");
    mLog->setReadOnly(true);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A log showing its last line keeps showing it when the button or a longer closing label
    // takes room from it; one scrolled back by the user stays where it is.
    QScrollBar* bar = mLog->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { followLog_ = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        // The range changes when lines are added or the log's height changes. A log that was
        // following jumps to the new bottom.
        if (followLog_) bar->setValue(maximum);
    });

    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labCurrentDevice);
    layout->addWidget(ProgressBar1);
    layout->addWidget(mLog, 1);
    layout->addLayout(buttons);
    resize(460, 340);
}

void TfrmTandemicSaveProgress::BeginRun() {
    running_ = true;
    // Hiding Close gives the log more room, and the rangeChanged handler keeps the last line in
    // view.
    btnClose->hide();
    mLog->clear();
    ProgressBar1->setValue(0);
    show();
    // raise() brings a window that has been reused from an earlier run to the front.
    raise();
}

void TfrmTandemicSaveProgress::SetCurrentDevice(const std::string& text) {
    labCurrentDevice->setText(QString::fromStdString(text));
    // Painting at once makes the label visible even though the event loop is busy.
    labCurrentDevice->repaint();
}

void TfrmTandemicSaveProgress::Progress(const std::string& message, double percent) {
    // For example, 42.6 percent gives lround(100 * 42.6 / 100) = 43.
    ProgressBar1->setValue(
        static_cast<int>(std::lround(ProgressBar1->maximum() * percent / 100.0)));
    ProgressBar1->repaint();
    // An empty message only moves the bar and does not process any events.
    if (message.empty()) return;
    mLog->appendPlainText(QString::fromStdString(message));
    scrollLogToEnd();
    repaint();
    // User input waits until the run is over, as it does during the run's pauses.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Unlike Progress, this processes no events; only the log is repainted.
void TfrmTandemicSaveProgress::LogLine(const std::string& line) {
    mLog->appendPlainText(QString::fromStdString(line));
    scrollLogToEnd();
    mLog->repaint();
}

void TfrmTandemicSaveProgress::scrollLogToEnd() {
    mLog->moveCursor(QTextCursor::End);
    // Moving both the cursor and the scroll bar keeps later appends and the view at the end.
    mLog->verticalScrollBar()->setValue(mLog->verticalScrollBar()->maximum());
}

void TfrmTandemicSaveProgress::EndRun() {
    running_ = false;
    btnClose->show();
    scrollLogToEnd();
}

void TfrmTandemicSaveProgress::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Ignoring the event keeps the window open until EndRun.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmTandemicSaveProgress::reject() {
    // Escape reaches this, and it does nothing while a run is going.
    if (!running_) QDialog::reject();
}

}  // namespace tandemic
