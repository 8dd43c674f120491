#include "FormMouseActionSettings.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tandemic {

TfrmMouseActionSettings::TfrmMouseActionSettings(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMouseActionSettings");
    setWindowTitle("Mouse Actions");

    labMouseActionName = new QLabel(this);
    labMouseActionName->setObjectName("labMouseActionName");
    QFont titleFont = labMouseActionName->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    labMouseActionName->setFont(titleFont);

    Button1 = new QPushButton("&Ok", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button3 = new QPushButton("Clear", this);
    Button3->setObjectName("Button3");
    Button2 = new QPushButton("&Cancel", this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labMouseActionName);
    layout->addLayout(BuildModeControls(this));
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TfrmMouseActionSettings::Fill(MouseModeKind kind, const QString& keyName,
                                   const MouseModeChoice& choice) {
    labMouseActionName->setText(QString::fromStdString(MouseModeTitle(kind)));
    FillMode(keyName, choice);
}

MouseModeChoice TfrmMouseActionSettings::Choice() const {
    MouseModeChoice choice;
    ReadMode(choice);
    choice.Cleared = Cleared;
    return choice;
}

void TfrmMouseActionSettings::Button3Click() {
    Cleared = true;
    accept();
}

void TfrmMouseActionSettings::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

}  // namespace tandemic
