/*
 * Edits a layout's name and key set. OK passes the name through TrimName, checks it against the
 * model and the name before the edit, and closes only when no problem is reported. The error line
 * under the name is hidden again at every attempt and every rejection, and the fixed-size layout
 * resizes the dialog as that line appears or disappears.
 */
#include "formeditlayout.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "LayoutFileRules.h"
#include "LayoutNameError.h"

namespace tandemic {

TfrmEditLayout::TfrmEditLayout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEditLayout");
    setWindowTitle("Edit Layout");
    // A fixed dialog with only the close box; it grows with its error line.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    edLayoutName = new QLineEdit(this);
    edLayoutName->setObjectName("edLayoutName");
    edLayoutName->setMinimumWidth(320);
    labError = NewLayoutNameErrorLabel(this);
    cmbKeySets = new QComboBox(this);
    cmbKeySets->setObjectName("cmbKeySets");

    Button1 = new QPushButton("&Ok", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("&Cancel", this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* form = new QFormLayout;
    form->addRow("Layout Name", edLayoutName);
    form->addRow(QString(), labError);
    form->addRow("Key Set", cmbKeySets);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmEditLayout::Button1Click() {
    const std::string name = TrimName(edLayoutName->text().toStdString());
    // Hidden first so that a name which now passes leaves no earlier error behind.
    labError->hide();
    // A true result means a problem was shown, so the dialog stays open for another try.
    if (ShowLayoutNameProblem(*labError, *edLayoutName,
                              CheckEditedLayoutName(Tandemic, name, OriginalName))) {
        return;
    }
    accept();
}

// Goes through the overridden reject, so Cancel hides the error line too.
void TfrmEditLayout::Button2Click() { reject(); }

void TfrmEditLayout::reject() {
    labError->hide();
    QDialog::reject();
}

}  // namespace tandemic
