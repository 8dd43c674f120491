#pragma once

// The checkable device list of the device dialogs: a row a device the programmer found, in the
// order of its Names and Paths.

#include <cstddef>
#include <string>
#include <vector>

class QListWidget;

namespace tandemic {

// Replaces the rows with one checkable row a name, all checked or all unchecked.
void FillDeviceList(QListWidget& list, const std::vector<std::string>& names, bool checked);
void SetAllChecked(QListWidget& list, bool checked);
int CountChecked(const QListWidget& list);
// The checked rows that have a device path; a newer search may have left fewer paths than rows.
std::vector<size_t> CheckedDeviceRows(const QListWidget& list, size_t pathCount);

}  // namespace tandemic
