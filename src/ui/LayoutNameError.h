#pragma once

// The red line under the name box of the New and Edit layout dialogs that says why a name cannot
// be used.

#include <string>

class QLabel;
class QLineEdit;
class QWidget;

namespace tandemic {

// Hidden at first; keeps its room while hidden, so the dialog does not jump when an error
// appears.
QLabel* NewLayoutNameErrorLabel(QWidget* parent);

// Shows problem on label and puts the focus back into box; false (and nothing shown) when the
// problem is empty.
bool ShowLayoutNameProblem(QLabel& label, QLineEdit& box, const std::string& problem);

}  // namespace tandemic
