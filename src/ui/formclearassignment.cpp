/*
 * Asks whether to clear only a key's special action or to unassign the key, and reports the answer
 * through Choice after the dialog closes. Each programmatic showing resets both result flags and
 * gives "No Change" the default and the focus again. Each action button sets its own flag, clears
 * the other and accepts.
 */
#include "formclearassignment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tandemic {

TfrmClearAssignment::TfrmClearAssignment(QWidget* parent) : QDialog(parent) {
    setObjectName("frmClearAssignment");
    setWindowTitle("Clear Assignment");

    labMsg = new QLabel(
        "Clear the special key action for this key, or remove the key assignment completely?",
        this);
    labMsg->setObjectName("labMsg");
    labMsg->setWordWrap(true);
    labMsg->setMinimumWidth(360);

    bClearAction = new QPushButton(this);
    bClearAction->setObjectName("bClearAction");
    bUnassignKey = new QPushButton("Unassign Key", this);
    bUnassignKey->setObjectName("bUnassignKey");
    bNoChange = new QPushButton("No Change", this);
    bNoChange->setObjectName("bNoChange");
    bNoChange->setDefault(true);
    connect(bClearAction, &QPushButton::clicked, this, [this] { bClearActionClick(); });
    connect(bUnassignKey, &QPushButton::clicked, this, [this] { bUnassignKeyClick(); });
    connect(bNoChange, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bClearAction);
    buttons->addWidget(bUnassignKey);
    buttons->addWidget(bNoChange);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labMsg);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

ClearAssignmentChoice TfrmClearAssignment::Choice() const {
    // Escape, the close box and "No Change" all reject, so they read as NoChange whatever the
    // flags hold.
    if (result() != QDialog::Accepted) return ClearAssignmentChoice::NoChange;
    if (ClearAction) return ClearAssignmentChoice::ClearAction;
    if (UnassignKey) return ClearAssignmentChoice::UnassignKey;
    return ClearAssignmentChoice::NoChange;
}

void TfrmClearAssignment::FormShow() {
    ClearAction = false;
    UnassignKey = false;
    // Enter means "No Change", whichever button closed the dialog last time.
    bNoChange->setDefault(true);
    bNoChange->setFocus(Qt::OtherFocusReason);
}

void TfrmClearAssignment::bClearActionClick() {
    ClearAction = true;
    // Each button sets its flag and clears the other, so at most one is true when Choice reads
    // them.
    UnassignKey = false;
    accept();
}

void TfrmClearAssignment::bUnassignKeyClick() {
    UnassignKey = true;
    ClearAction = false;
    accept();
}

void TfrmClearAssignment::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and leave the flags and the focus as they are.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

}  // namespace tandemic
