/*
 * Edits the layouts folder and the keyboard hook choice; every outside effect goes through a
 * callback set by the owner, and an unset one is skipped. Browsing fills the folder box after
 * warning about a product's own folder, Reset fills in the default, and Show Folder opens whatever
 * is typed. OK refuses a folder that is not an existing directory, then installs or removes the
 * hook to match the check box before accepting.
 */
#include "settingsunit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tandemic {

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SettingsForm");
    setWindowTitle("Settings");
    // Without the customising hint the window manager adds its own minimise and maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* label = new QLabel("Layouts Folder", this);
    LayoutsFolder = new QLineEdit(this);
    LayoutsFolder->setObjectName("LayoutsFolder");
    LayoutsFolder->setMinimumWidth(380);
    LayoutsFolderBrowse = new QToolButton(this);
    LayoutsFolderBrowse->setObjectName("LayoutsFolderBrowse");
    LayoutsFolderBrowse->setText("...");
    Button3 = new QPushButton("Reset", this);
    Button3->setObjectName("Button3");
    EnableKeyboardHook = new QCheckBox("Enable Keyboard Hook for Software Level Macros", this);
    EnableKeyboardHook->setObjectName("EnableKeyboardHook");
    CheckBox1 =
        new QCheckBox("Force Num Lock to be On when Tandemic Software starts (Windows Only)", this);
    CheckBox1->setObjectName("CheckBox1");
    // A hidden widget takes no room in the layout, so this check box adds nothing to the dialog's
    // size.
    CheckBox1->hide();
    Button4 = new QPushButton("Show Folder", this);
    Button4->setObjectName("Button4");
    Button1 = new QPushButton("Ok", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(LayoutsFolder, 1);
    folderRow->addWidget(LayoutsFolderBrowse);
    folderRow->addWidget(Button3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button4);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(folderRow);
    layout->addSpacing(8);
    layout->addWidget(EnableKeyboardHook);
    layout->addWidget(CheckBox1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The fixed size constraint sizes the dialog to its layout's hint and keeps the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(LayoutsFolderBrowse, &QToolButton::clicked, this, [this] { BrowseClick(); });
}

void TSettingsForm::Button3Click() {
    if (DefaultLayoutsFolder)
        LayoutsFolder->setText(QString::fromStdString(DefaultLayoutsFolder()));
}

void TSettingsForm::Button4Click() {
    // Opens the text as typed, even before it has been accepted with OK.
    if (OpenFolder) OpenFolder(LayoutsFolder->text());
}

void TSettingsForm::LayoutsFolderAcceptDirectory(QString& value) {
    // Case-insensitive substring tests on the whole path: a path with both names gives both
    // warnings, and the value itself is never changed.
    const QString lower = value.toLower();
    // Without a message callback there is nothing to warn with, so the checks are skipped.
    if (!ShowMessage) return;
    if (lower.contains("tandemic crest")) {
        ShowMessage(
            "You should not choose the Tandemic Crest folder, but instead it's parent "
            "folder.");
    }
    if (lower.contains("tandemic glide")) {
        ShowMessage(
            "You should not choose the Tandemic Glide folder, but instead it's parent "
            "folder.");
    }
}

void TSettingsForm::Button1Click() {
    const QString folder = LayoutsFolder->text();
    // An empty box is refused without asking the file system; a path to a file, or to nothing,
    // fails the directory test.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (ShowMessage) ShowMessage("Please select a valid layouts folder");
        LayoutsFolder->setFocus();
        return;
    }
    // Reached only after the folder test passes, so a refused OK leaves the hook as it was, and
    // Cancel never touches it.
    if (EnableKeyboardHook->isChecked()) {
        if (InstallKeyboardHook) InstallKeyboardHook();
    } else {
        if (RemoveKeyboardHook) RemoveKeyboardHook();
    }
    accept();
}

void TSettingsForm::Button2Click() { reject(); }

void TSettingsForm::BrowseClick() {
    QString value = QFileDialog::getExistingDirectory(this, "Layouts Folder", LayoutsFolder->text(),
                                                      QFileDialog::ShowDirsOnly);
    // The picker returns an empty string when cancelled, which leaves the box as it was.
    if (value.isEmpty()) return;
    LayoutsFolderAcceptDirectory(value);
    LayoutsFolder->setText(value);
}

}  // namespace tandemic
