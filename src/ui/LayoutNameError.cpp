/*
 * Builds the hidden red error label of the name dialogs and fills it. ShowLayoutNameProblem shows
 * a non-empty problem and returns the focus to the name box; callers keep the dialog open when it
 * returns true.
 */
#include "LayoutNameError.h"

#include <QLabel>
#include <QLineEdit>

namespace tandemic {

QLabel* NewLayoutNameErrorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("labError");
    label->setStyleSheet("color: red;");
    label->setWordWrap(true);
    QSizePolicy keep = label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    label->setSizePolicy(keep);
    label->hide();
    return label;
}

bool ShowLayoutNameProblem(QLabel& label, QLineEdit& box, const std::string& problem) {
    if (problem.empty()) return false;
    label.setText(QString::fromStdString(problem));
    label.show();
    box.setFocus();
    return true;
}

}  // namespace tandemic
