#pragma once

// The macro editor: a tree of command tokens on the left, the macro text on the right. The
// caller fills the controls from a key definition, shows the dialog modally and reads the
// controls back when it was accepted.

#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tandemic {

struct MacroTokenCategory {
    std::string Caption;
    std::vector<std::string> Tokens;  // each the exact text inserted
};

// The token tree's content, in display order.
const std::vector<MacroTokenCategory>& MacroTokenCategories();

// Where a token dropped at p (a position between characters, 0-based) is inserted: a point inside
// a token moves to just after that token's closing brace, any other point stays.
int MacroTokenInsertPosition(const QString& text, int p);

class TfrmMacroSettings;

// The memo takes drops from the token tree only.
class TMacroMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    TMacroMemo(TfrmMacroSettings& form, QWidget* parent);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TfrmMacroSettings& form_;
};

class TfrmMacroSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMacroSettings(QWidget* parent = nullptr);

    TMacroMemo* mMacro = nullptr;
    QCheckBox* PasteUsingClipboard = nullptr;
    QLabel* labMacroKey = nullptr;
    QTreeWidget* tvMacros = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;
    QPushButton* bClear = nullptr;
    QComboBox* cmbMacroKey = nullptr;  // kept hidden; nothing reads it

    // The text of the tree's selected token; empty for a category or no selection.
    QString SelectedToken() const;

    // Inserts the selected token in place of the memo's selection.
    void tvMacrosDblClick();
    // A drag may drop on the memo when it comes from the tree with a token selected.
    bool mMacroDragOver(const QObject* source) const;
    // Inserts the selected token at the memo's viewport point pos.
    void mMacroDragDrop(QPoint pos);
    // Inserts token at the memo position p (moved out of a token first).
    void InsertTokenAt(int p, const QString& token);
    // Empties the memo and accepts, so the empty text is stored.
    void bClearClick();

protected:
    // The text has the focus at every showing, not the button that closed the dialog last
    // time. No button is the default: Enter is a line break of the macro.
    void showEvent(QShowEvent* event) override;
};

}  // namespace tandemic
