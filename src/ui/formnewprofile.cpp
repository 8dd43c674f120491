/*
 * A small dialog with a profile name box and an Ok button that accepts it.
 */
#include "formnewprofile.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tandemic {

TfrmNewProfile::TfrmNewProfile(QWidget* parent) : QDialog(parent) {
    setObjectName("frmNewProfile");
    setWindowTitle("New Profile");
    edProfileName = new QLineEdit(this);
    edProfileName->setObjectName("edProfileName");
    Button1 = new QPushButton("Ok", this);
    Button1->setObjectName("Button1");
    // Ok accepts whatever is typed, an empty name included; nothing here checks it.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QFormLayout(this);
    layout->addRow("Profile Name", edProfileName);
    layout->addRow(QString(), Button1);
}

}  // namespace tandemic
