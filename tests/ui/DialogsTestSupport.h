#pragma once

// What the dialog tests share: a model object over a temporary product folder with a few
// layouts.

#include <string>
#include <vector>

#include "ClassTandemic.h"
#include "TempFolder.h"

namespace tandemic::test {

class DialogsHost : public IModelHost {
public:
    std::string deviceType = "Tandemic Crest";
    std::string productFolder;
    std::vector<std::string> messages;

    std::string DeviceType() const override { return deviceType; }
    std::string ProductLayoutsFolder() const override { return productFolder; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// A model with its data folder and user folder in a temporary folder.
class DialogsModel {
public:
    DialogsModel() {
        model.RootPath = (temp.path() / "data").string() + "/";
        host.productFolder = (temp.path() / "user" / host.deviceType).string() + "/";
        model.Host = &host;
    }

    std::string presetFolder() const {
        return (temp.path() / "data/layouts" / host.deviceType).string() + "/";
    }
    std::string userFolder() const { return host.productFolder; }

    // Writes a layout file of the current product (or another) into folder.
    void WriteLayout(const std::string& folder, const std::string& name,
                     const std::string& deviceType = {}) const {
        TTandemicLayout layout;
        layout.name = name;
        layout.keySet = "Standard";
        layout.deviceType = deviceType.empty() ? host.deviceType : deviceType;
        layout.SaveToFile(folder + name + ".tandemiclayout");
    }

    TempFolder temp;
    DialogsHost host;
    TTandemic model;
};

}  // namespace tandemic::test
