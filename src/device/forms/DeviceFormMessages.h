#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>

namespace tandemic {

// The message boxes of the device dialogs; tests set the handler and answer them.
using TMessageHandler = std::function<void(const QString&)>;

inline void ShowDeviceMessage(QWidget* owner, const TMessageHandler& handler, const QString& text) {
    if (handler) {
        handler(text);
        return;
    }
    // Without a handler only failures reach here.
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::Ok,
                    owner);
    box.exec();
}

}  // namespace tandemic
