#pragma once

// The checkable device list of the device dialogs: a row a device the programmer found, in the
// order of its Names and Paths.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "DeviceFormMessages.h"

class QListWidget;

namespace tandemic {

// Replaces the rows with one checkable row a name, all checked or all unchecked.
void FillDeviceList(QListWidget& list, const std::vector<std::string>& names, bool checked);
void SetAllChecked(QListWidget& list, bool checked);
int CountChecked(const QListWidget& list);
// The checked rows that have a device path; a newer search may have left fewer paths than rows.
std::vector<size_t> CheckedDeviceRows(const QListWidget& list, size_t pathCount);
// The path of the current row's device; none, after asking the user to select one, when no row
// with a device is current.
std::optional<std::string> CurrentDevicePath(QWidget* owner, const TMessageHandler& messages,
                                             const QListWidget& list,
                                             const std::vector<std::string>& paths);

}  // namespace tandemic
