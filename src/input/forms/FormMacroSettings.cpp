/*
 * Builds the macro editor dialog: a token tree filled from MacroTokenCategories on the left, and a
 * TMacroMemo on the right. A token reaches the memo by double-click or by dragging it from the
 * tree. The memo asks the dialog about every drag. mMacroDragOver accepts only drags from tvMacros
 * with a token leaf selected. mMacroDragDrop turns the drop point into a text position, which
 * MacroTokenInsertPosition moves out of any token it falls inside. Save accepts, Cancel rejects,
 * and Clear empties the text and accepts.
 */
#include "FormMacroSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tandemic {

namespace {

// The loops below fill categories[2] and categories[4] by index, so reordering this list puts
// modifier and function-key tokens under the wrong captions.
std::vector<MacroTokenCategory> BuildCategories() {
    std::vector<MacroTokenCategory> categories = {
        {"Actions", {"{run command}", "{pause}"}},
        {"Monitor Commands", {"{monitor left}", "{monitor right}"}},
        {"Control Keys", {}},
        {"Special Keys",
         {"{enter}", "{esc}", "{tab}", "{printscreen}", "{insert}", "{delete}", "{left}", "{right}",
          "{up}", "{down}", "{pageup}", "{pagedown}", "{home}", "{end}", "{backspace}",
          "{capslock}"}},
        {"Function Keys", {}},
        {"Date and Time", {"{d}",    "{dd}",   "{dth}", "{dname}", "{dabbr}", "{y}",  "{yy}",
                           "{yyyy}", "{m}",    "{mm}",  "{mname}", "{mabbr}", "{h}",  "{hh}",
                           "{h24}",  "{hh24}", "{n}",   "{nn}",    "{s}",     "{ss}", "{ampm}"}},
    };
    // Each modifier becomes one press-and-release pair, for example "{ctrl down}{ctrl up}".
    for (const char* key : {"shift", "lshift", "rshift", "ctrl", "lctrl", "rctrl", "alt", "lalt",
                            "ralt", "win", "lwin", "rwin"}) {
        const std::string k = key;
        categories[2].Tokens.push_back("{" + k + " down}{" + k + " up}");
    }
    // Adds "{f1}" through "{f24}".
    for (int n = 1; n <= 24; ++n) categories[4].Tokens.push_back("{f" + std::to_string(n) + "}");
    return categories;
}

}  // namespace

const std::vector<MacroTokenCategory>& MacroTokenCategories() {
    // Built once, on the first call; every later call returns the same vector.
    static const std::vector<MacroTokenCategory> categories = BuildCategories();
    return categories;
}

// Example: text "ab{enter}c" with p = 4 (between 'e' and 'n'). The loop finds '{' at index 2, and
// the '}' is at index 8, so p becomes 9, just after the token. With p = 2 no brace lies before p,
// so p stays 2. A '{' that has no closing '}' leaves p unchanged.
int MacroTokenInsertPosition(const QString& text, int p) {
    // A p outside the text is moved to 0 or to the text's length.
    p = std::clamp(p, 0, static_cast<int>(text.size()));
    // Backwards from the character before p: a '}' ends the search, a '{' means p lies in a
    // token, which the insertion must not split.
    for (int i = p - 1; i >= 0; --i) {
        if (text[i] == u'}') break;
        if (text[i] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close >= 0) p = static_cast<int>(close) + 1;
        }
    }
    return p;
}

TMacroMemo::TMacroMemo(TfrmMacroSettings& form, QWidget* parent)
    : QPlainTextEdit(parent), form_(form) {
    setObjectName("mMacro");
    setAcceptDrops(true);
}

void TMacroMemo::dragEnterEvent(QDragEnterEvent* event) {
    // Enter and move events ask the same question, so the copy cursor shows only over valid drags.
    if (form_.mMacroDragOver(event->source())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TMacroMemo::dragMoveEvent(QDragMoveEvent* event) {
    if (form_.mMacroDragOver(event->source())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TMacroMemo::dropEvent(QDropEvent* event) {
    if (!form_.mMacroDragOver(event->source())) {
        event->ignore();
        return;
    }
    // The drop goes only through the dialog; because QPlainTextEdit's own drop handler is not
    // called, the drag's mime text is never inserted.
    form_.mMacroDragDrop(event->position().toPoint());
    // A copy: the tree keeps its token.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

TfrmMacroSettings::TfrmMacroSettings(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMacroSettings");
    setWindowTitle("Macros");
    setMinimumSize(430, 250);
    resize(640, 420);

    auto* heading = new QLabel("Macros", this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(16);
    heading->setFont(headingFont);
    auto* hint = new QLabel("Double-Click or Drag/Drop to add", this);

    tvMacros = new QTreeWidget(this);
    tvMacros->setObjectName("tvMacros");
    tvMacros->setHeaderHidden(true);
    tvMacros->setColumnCount(1);
    // Labels are fixed content, never edited.
    tvMacros->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMacros->setSelectionMode(QAbstractItemView::SingleSelection);
    tvMacros->setDragEnabled(true);
    tvMacros->setDragDropMode(QAbstractItemView::DragOnly);
    for (const MacroTokenCategory& category : MacroTokenCategories()) {
        auto* node = new QTreeWidgetItem(tvMacros, {QString::fromStdString(category.Caption)});
        // Categories lack ItemIsDragEnabled, so only token leaves can start a drag.
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (const std::string& token : category.Tokens) {
            auto* leaf = new QTreeWidgetItem(node, {QString::fromStdString(token)});
            leaf->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    }
    tvMacros->collapseAll();
    connect(tvMacros, &QTreeWidget::itemDoubleClicked, this, [this] { tvMacrosDblClick(); });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(heading);
    leftLayout->addWidget(hint);
    leftLayout->addWidget(tvMacros, 1);

    auto* keyCaption = new QLabel("Macro Key:", this);
    labMacroKey = new QLabel(this);
    labMacroKey->setObjectName("labMacroKey");
    QFont keyFont = labMacroKey->font();
    keyFont.setBold(true);
    labMacroKey->setFont(keyFont);
    cmbMacroKey = new QComboBox(this);
    cmbMacroKey->setObjectName("cmbMacroKey");
    // F1 to F24 with F13 preselected. The combo box stays hidden; labMacroKey shows the key
    // instead.
    for (int n = 1; n <= 24; ++n) cmbMacroKey->addItem(QString("F%1").arg(n));
    cmbMacroKey->setCurrentText("F13");
    cmbMacroKey->hide();
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(keyCaption);
    keyRow->addWidget(labMacroKey, 1);
    keyRow->addWidget(cmbMacroKey);

    auto* macroCaption = new QLabel("Macro:", this);
    mMacro = new TMacroMemo(*this, this);
    macroCaption->setBuddy(mMacro);
    PasteUsingClipboard = new QCheckBox("Paste using Clipboard", this);
    PasteUsingClipboard->setObjectName("PasteUsingClipboard");

    bOk = new QPushButton("Save", this);
    bOk->setObjectName("bOk");
    // With default and auto-default off on every button, Enter reaches the memo instead of closing
    // the dialog.
    bOk->setDefault(false);
    bOk->setAutoDefault(false);
    bClear = new QPushButton("Clear", this);
    bClear->setObjectName("bClear");
    bClear->setAutoDefault(false);
    bCancel = new QPushButton("Cancel", this);
    bCancel->setObjectName("bCancel");
    bCancel->setAutoDefault(false);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bClear, &QPushButton::clicked, this, [this] { bClearClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bClear);
    buttons->addWidget(bCancel);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(keyRow);
    rightLayout->addWidget(macroCaption);
    rightLayout->addWidget(mMacro, 1);
    rightLayout->addWidget(PasteUsingClipboard);
    rightLayout->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Extra width goes to the memo side; the tree keeps its width.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 440});
    // Neither pane can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

QString TfrmMacroSettings::SelectedToken() const {
    const QTreeWidgetItem* item = tvMacros->currentItem();
    // currentItem can outlive the selection, so isSelected is checked as well. Items without a
    // parent are category nodes, not tokens.
    if (!item || !item->isSelected() || !item->parent()) return {};
    return item->text(0);
}

void TfrmMacroSettings::tvMacrosDblClick() {
    const QString token = SelectedToken();
    if (token.isEmpty()) return;
    // Replaces the memo's selection at its caret. Unlike a drop, this position is not moved out of
    // a token.
    mMacro->insertPlainText(token);
    mMacro->setFocus();
}

bool TfrmMacroSettings::mMacroDragOver(const QObject* source) const {
    // Decided from the tree's selection, not from the drag's mime data.
    return source == tvMacros && !SelectedToken().isEmpty();
}

void TfrmMacroSettings::mMacroDragDrop(QPoint pos) {
    const QString token = SelectedToken();
    if (token.isEmpty()) return;
    // cursorForPosition gives the character position nearest to the point.
    InsertTokenAt(mMacro->cursorForPosition(pos).position(), token);
}

void TfrmMacroSettings::InsertTokenAt(int p, const QString& token) {
    QTextCursor cursor = mMacro->textCursor();
    cursor.setPosition(MacroTokenInsertPosition(mMacro->toPlainText(), p));
    cursor.insertText(token);
    // Puts the caret just after the inserted token.
    mMacro->setTextCursor(cursor);
    mMacro->setFocus();
}

void TfrmMacroSettings::bClearClick() {
    // The caller reads the emptied memo after the accept.
    mMacro->clear();
    accept();
}

void TfrmMacroSettings::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring from minimized. Only shows
    // the program itself starts move the focus to the memo.
    if (!event->spontaneous()) mMacro->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

}  // namespace tandemic
