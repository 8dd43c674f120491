#pragma once

#include <QPushButton>
#include <QString>

namespace tandemic {

// A named push button of the device dialogs that Enter does not press by itself: only a dialog's
// Ok is the default.
inline QPushButton* NewFormButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace tandemic
