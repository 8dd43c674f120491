/*
 * Fills, ticks, counts and reads the checkable device lists of the device dialogs. Row i stands
 * for the programmer's device i, so a row number doubles as the index into its Paths, and the
 * reading functions check that index against the paths they are given.
 */
#include "DeviceCheckList.h"

#include <QListWidget>

namespace tandemic {

void FillDeviceList(QListWidget& list, const std::vector<std::string>& names, bool checked) {
    list.clear();
    for (const std::string& name : names) {
        auto* row = new QListWidgetItem(QString::fromStdString(name), &list);
        // Adding ItemIsUserCheckable is what makes the row show a check box that the user can
        // toggle; setting the check state alone only fixes its starting value.
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void SetAllChecked(QListWidget& list, bool checked) {
    for (int i = 0; i < list.count(); ++i) {
        list.item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

int CountChecked(const QListWidget& list) {
    int count = 0;
    for (int i = 0; i < list.count(); ++i) {
        if (list.item(i)->checkState() == Qt::Checked) ++count;
    }
    return count;
}

std::vector<size_t> CheckedDeviceRows(const QListWidget& list, size_t pathCount) {
    std::vector<size_t> rows;
    // The loop stops at pathCount, so a checked row with no path is skipped. For example, with 3
    // rows, 2 paths and row 2 checked, the result is empty rather than an index past the paths.
    for (int i = 0; i < list.count() && static_cast<size_t>(i) < pathCount; ++i) {
        if (list.item(i)->checkState() == Qt::Checked) rows.push_back(static_cast<size_t>(i));
    }
    return rows;
}

std::optional<std::string> CurrentDevicePath(QWidget* owner, const TMessageHandler& messages,
                                             const QListWidget& list,
                                             const std::vector<std::string>& paths) {
    const int row = list.currentRow();
    // currentRow() is -1 when no row is current. A row at or past the end of paths is refused the
    // same way, so the returned path always exists.
    if (row < 0 || static_cast<size_t>(row) >= paths.size()) {
        ShowDeviceMessage(owner, messages, "Please select a device from the list.");
        return std::nullopt;
    }
    return paths[static_cast<size_t>(row)];
}

}  // namespace tandemic
