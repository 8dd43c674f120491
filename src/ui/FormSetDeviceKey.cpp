/*
 * Lets the user pick a half, a column from 0 to 12 and a row from 0 to 5 for a key region, and
 * shows the resulting key index. DeviceKeyChoice turns the three controls into Side, Column, Row
 * and KeyIndex. Any change of a control recomputes these and the index label. The result code
 * tells the caller whether to place, delete or leave the region.
 */
#include "FormSetDeviceKey.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ClassTandemicDevice.h"

namespace tandemic {

TfrmSetDeviceKey::TfrmSetDeviceKey(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSetDeviceKey"));
    setWindowTitle(QStringLiteral("Device Key"));
    setModal(true);

    rbLeft = new QRadioButton(QStringLiteral("Left"), this);
    rbLeft->setObjectName(QStringLiteral("rbLeft"));
    // Left is the starting half, so exactly one radio button is checked from the start.
    rbLeft->setChecked(true);
    rbRight = new QRadioButton(QStringLiteral("Right"), this);
    rbRight->setObjectName(QStringLiteral("rbRight"));
    cmbColumn = new QComboBox(this);
    cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
    // The items are 0 to 12 in order, so each index equals its column number; the same holds for
    // rows 0 to 5.
    for (int c = 0; c <= 12; ++c) cmbColumn->addItem(QString::number(c));
    cmbRow = new QComboBox(this);
    cmbRow->setObjectName(QStringLiteral("cmbRow"));
    for (int r = 0; r <= 5; ++r) cmbRow->addItem(QString::number(r));
    // Shows 0 until some control changes.
    labIndex = new QLabel(QStringLiteral("0"), this);
    labIndex->setObjectName(QStringLiteral("labIndex"));
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("Del"), this);
    Button3->setObjectName(QStringLiteral("Button3"));

    auto* sides = new QHBoxLayout;
    sides->addWidget(rbLeft);
    sides->addWidget(rbRight);
    sides->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Column"), this), 0, 0);
    grid->addWidget(cmbColumn, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("11 and 12 are virtual"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Row"), this), 1, 0);
    grid->addWidget(cmbRow, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Index"), this), 2, 0);
    grid->addWidget(labIndex, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TfrmSetDeviceKey::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmSetDeviceKey::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmSetDeviceKey::Button3Click);
    // All four controls lead to the same recomputation, so the index label follows any change of
    // half, column or row.
    connect(cmbColumn, &QComboBox::currentIndexChanged, this, &TfrmSetDeviceKey::cmbColumnChange);
    connect(cmbRow, &QComboBox::currentIndexChanged, this, &TfrmSetDeviceKey::cmbColumnChange);
    connect(rbLeft, &QRadioButton::toggled, this, &TfrmSetDeviceKey::cmbColumnChange);
    // Switching halves toggles both buttons, so the recomputation runs twice; both runs read the
    // same controls.
    connect(rbRight, &QRadioButton::toggled, this, &TfrmSetDeviceKey::cmbColumnChange);
}

void TfrmSetDeviceKey::Preset(bool right, int32_t column, int32_t row) {
    (right ? rbRight : rbLeft)->setChecked(true);
    // A region read from a damaged file may lie outside the lists: keep the previous choice.
    if (column >= 0 && column < cmbColumn->count()) cmbColumn->setCurrentIndex(column);
    if (row >= 0 && row < cmbRow->count()) cmbRow->setCurrentIndex(row);
}

void TfrmSetDeviceKey::ApplyChoice() {
    // The combo indices are taken as the column and row numbers themselves.
    const TDeviceKeyChoice choice =
        DeviceKeyChoice(rbRight->isChecked(), cmbColumn->currentIndex(), cmbRow->currentIndex());
    Side = choice.Side;
    Column = choice.Column;
    Row = choice.Row;
    KeyIndex = choice.KeyIndex;
}

void TfrmSetDeviceKey::cmbColumnChange() {
    ApplyChoice();
    labIndex->setText(QString::number(KeyIndex));
}

void TfrmSetDeviceKey::Button1Click() {
    // Recomputed here so the results match the controls even when no change signal has fired since
    // the dialog opened.
    ApplyChoice();
    // done makes exec return kOk.
    done(kOk);
}

// Cancel and Del leave Side, Column, Row and KeyIndex as the last change left them.
void TfrmSetDeviceKey::Button2Click() { done(kCancel); }

// kDelete is 3, apart from the Accepted and Rejected codes, so the caller can tell deletion from
// both.
void TfrmSetDeviceKey::Button3Click() { done(kDelete); }

}  // namespace tandemic
