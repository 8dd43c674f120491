#pragma once

// The settings dialog: the user layouts root folder and the keyboard hook switch. Its two
// controls hold the live values of those settings.

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <string>

namespace tandemic {

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* parent = nullptr);

    QLineEdit* LayoutsFolder = nullptr;
    QToolButton* LayoutsFolderBrowse = nullptr;
    QPushButton* Button3 = nullptr;  // "Reset"
    QCheckBox* EnableKeyboardHook = nullptr;
    QCheckBox* CheckBox1 = nullptr;  // hidden, no effect
    QPushButton* Button4 = nullptr;  // "Show Folder"
    QPushButton* Button1 = nullptr;  // "Ok"
    QPushButton* Button2 = nullptr;  // "Cancel"

    // Set by the main window.
    std::function<std::string()> DefaultLayoutsFolder;
    std::function<void(const QString&)> ShowMessage;
    std::function<void(const QString& folder)> OpenFolder;
    std::function<void()> InstallKeyboardHook;
    std::function<void()> RemoveKeyboardHook;

    void Button3Click();
    void Button4Click();
    // A folder picked with the browse button; warns about a product folder, keeps the pick.
    void LayoutsFolderAcceptDirectory(QString& value);
    // Refuses a folder that does not exist; otherwise switches the hook and accepts.
    void Button1Click();
    void Button2Click();

private:
    void BrowseClick();
};

}  // namespace tandemic
