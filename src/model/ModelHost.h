#pragma once

// What the model object needs of the main window: the current product and its folder, the
// refresh of the views after a device is loaded, and message boxes. The main window implements
// it; tests fake it. Every operation has a neutral default, so a host only overrides what it has.

#include <string>
#include <vector>

namespace tandemic {

class IModelHost {
public:
    virtual ~IModelHost() = default;

    // The product being edited, e.g. "Tandemic Crest".
    virtual std::string DeviceType() const { return {}; }
    // The user's layouts folder of that product, ending in '/'.
    virtual std::string ProductLayoutsFolder() const { return {}; }

    // Empties the layouts tree, whose entries refer to layouts about to be replaced.
    virtual void ClearLayoutsTree() {}
    virtual void FillLayoutsTree() {}
    virtual void FillAssignmentsTree() {}
    // Replaces the picture tabs by these view names.
    virtual void SetViewTabs(const std::vector<std::string>& /*names*/) {}
    // Runs the picture tabs' change handler (takes the selected tab as the current view and
    // reads the layer assignment).
    virtual void ViewTabChanged() {}
    virtual void SetLayoutEditable(bool /*editable*/) {}
    // Scrolls the layouts tree one step to the right.
    virtual void ScrollLayoutsTree() {}
    virtual void RedrawLayout() {}
    // The name of the layout shown on the device picture.
    virtual std::string CurrentLayoutName() const { return {}; }
    // Repaints the layouts tree, so its layer chips show the current assignment.
    virtual void RepaintLayoutsTree() {}
    // A message box with an OK button.
    virtual void ShowMessage(const std::string& /*text*/) {}
    // Told after each write of the layer file: saved, or not with errno's reason (0 when the
    // system gave none). Whoever changed a layer learns here that the change did not stick.
    virtual void LayerFileSaved(bool /*saved*/, int /*error*/) {}
};

}  // namespace tandemic
