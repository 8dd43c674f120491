#pragma once

// "Clear Assignment": clear only the special action of a key, or unassign the key.

#include <QDialog>

#include "KeyActionEdits.h"

class QLabel;
class QPushButton;

namespace tandemic {

class TfrmClearAssignment : public QDialog {
    Q_OBJECT
public:
    explicit TfrmClearAssignment(QWidget* parent = nullptr);

    QLabel* labMsg = nullptr;
    QPushButton* bClearAction = nullptr;  // caption set by the caller
    QPushButton* bUnassignKey = nullptr;
    QPushButton* bNoChange = nullptr;

    // The results, reset at every showing, which also makes "No Change" the default button
    // with the focus.
    bool ClearAction = false;
    bool UnassignKey = false;

    // What the closing button chose; NoChange unless accepted with one of the two results.
    ClearAssignmentChoice Choice() const;

    void FormShow();
    void bClearActionClick();
    void bUnassignKeyClick();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tandemic
