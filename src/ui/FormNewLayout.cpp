/*
 * Asks for a new layout's name, the layout to copy and its key set. Button1Click stores all three
 * and closes with OK once CheckNewLayoutName accepts the name. Otherwise it leaves the dialog open
 * with the problem shown under the name.
 */
#include "FormNewLayout.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "LayoutFileRules.h"
#include "LayoutNameError.h"

namespace tandemic {

TfrmNewLayout::TfrmNewLayout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmNewLayout");
    setWindowTitle("New Layout");
    // A fixed dialog with only the close box; it grows with its error line.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    edLayoutName = new QLineEdit(this);
    edLayoutName->setObjectName("edLayoutName");
    edLayoutName->setMinimumWidth(320);
    labError = NewLayoutNameErrorLabel(this);
    // A starting text only; ShowLayoutNameProblem may put the actual reason here.
    labError->setText("A layout with this name already exists");
    cmbCopyFrom = new QComboBox(this);
    cmbCopyFrom->setObjectName("cmbCopyFrom");
    cmbKeySet = new QComboBox(this);
    cmbKeySet->setObjectName("cmbKeySet");

    Button1 = new QPushButton("&Ok", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("&Cancel", this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow("Layout Name", edLayoutName);
    form->addRow(QString(), labError);
    form->addRow("Copy From", cmbCopyFrom);
    form->addRow("Key Set", cmbKeySet);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // A fixed size that follows the layout makes the dialog grow and shrink as labError is shown
    // and hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Each program show starts without an error left over from an earlier use.
void TfrmNewLayout::FormShow() { labError->hide(); }

void TfrmNewLayout::Button1Click() {
    // The results are stored before the check, so they hold the entered values even while the
    // dialog stays open.
    LayoutName = TrimName(edLayoutName->text().toStdString());
    CopyFrom = cmbCopyFrom->currentText().toStdString();
    KeySet = cmbKeySet->currentText().toStdString();
    // Tandemic must be set before this click, since it is passed straight to the check.
    if (ShowLayoutNameProblem(*labError, *edLayoutName, CheckNewLayoutName(Tandemic, LayoutName))) {
        return;
    }
    labError->hide();
    // The error line is hidden first so that it is gone the next time the dialog is shown.
    accept();
}

void TfrmNewLayout::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

}  // namespace tandemic
