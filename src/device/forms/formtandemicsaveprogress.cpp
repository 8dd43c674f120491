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

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    mLog = new QPlainTextEdit(this);
    mLog->setObjectName("mLog");
    mLog->setReadOnly(true);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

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
    btnClose->hide();
    mLog->clear();
    ProgressBar1->setValue(0);
    show();
    raise();
}

void TfrmTandemicSaveProgress::SetCurrentDevice(const std::string& text) {
    labCurrentDevice->setText(QString::fromStdString(text));
    labCurrentDevice->repaint();
}

void TfrmTandemicSaveProgress::Progress(const std::string& message, double percent) {
    ProgressBar1->setValue(
        static_cast<int>(std::lround(ProgressBar1->maximum() * percent / 100.0)));
    ProgressBar1->repaint();
    if (message.empty()) return;
    mLog->appendPlainText(QString::fromStdString(message));
    mLog->moveCursor(QTextCursor::End);
    mLog->verticalScrollBar()->setValue(mLog->verticalScrollBar()->maximum());
    repaint();
    // User input waits until the run is over, as it does during the run's pauses.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmTandemicSaveProgress::EndRun() {
    running_ = false;
    btnClose->show();
}

void TfrmTandemicSaveProgress::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmTandemicSaveProgress::reject() {
    if (!running_) QDialog::reject();
}

}  // namespace tandemic
