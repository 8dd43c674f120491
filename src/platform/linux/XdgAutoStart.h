#pragma once

#include <optional>
#include <string>

#include "AutoStart.h"

namespace tandemic {

// Autostart through the XDG entry "tandemic-3.desktop" in the user's autostart folder.
class XdgAutoStart : public IAutoStart {
public:
    explicit XdgAutoStart(std::string autostartFolder);

    // $XDG_CONFIG_HOME/autostart when that is set to an absolute path, else
    // homeFolder/.config/autostart.
    static std::string DefaultFolder(const std::string& homeFolder);
    // The entry's text; none when the path cannot be put on an Exec line (a line break).
    static std::optional<std::string> EntryText(const std::string& programPath);

    std::string EntryPath() const override;
    bool IsRegistered() const override;
    bool Register(const std::string& programPath) override;
    bool Unregister() override;

private:
    std::string folder_;
};

}  // namespace tandemic
