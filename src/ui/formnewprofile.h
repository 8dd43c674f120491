#pragma once

// "New Profile": a name box. Created at start and never opened.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tandemic {

class TfrmNewProfile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewProfile(QWidget* parent = nullptr);

    QLineEdit* edProfileName = nullptr;
    QPushButton* Button1 = nullptr;  // "Ok"
};

}  // namespace tandemic
