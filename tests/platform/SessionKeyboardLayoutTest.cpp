/*
 * Checks the order in which the session keyboard layout is looked up: Wayland compositor, then X
 * display, then XKB_DEFAULT_LAYOUT. Each case sets the environment, then compares the logged lines
 * and the key that types z. TScopedEnv puts every variable back when a case ends, so cases do not
 * leak into one another. The X server row needs a running Xvfb; without it the display is empty
 * and that row is skipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "QtTestApp.h"
#include "SessionKeyboardLayout.h"
#include "XvfbServer.h"

using namespace tandemic;

namespace {

// Sets variables for one scope and puts back what was there.
class TScopedEnv {
public:
    // The earlier value is saved before any change, or nullopt if it was unset, so the destructor
    // can tell restoring from removing; a nullopt value unsets the variable.
    void Set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Restores in reverse order, so a name set twice in one scope ends with its earliest saved
    // value, the one from before the scope.
    ~TScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// The compositor first, then the X server, then the configured layout; the log tells which one
// was used and why a source before it was not.
TEST(SessionKeyboardLayout, SourceOrder) {
    TestApp();
    std::optional<TXvfbServer> server;
    // Without Xvfb, xDisplay stays empty, and that empty string marks the row to skip.
    if (TXvfbServer::Installed()) server.emplace();
    const std::string xDisplay = server ? server->Display() : "";

    const std::string noWayland = "tandemic-test-no-compositor";
    struct TCase {
        std::optional<std::string> Wayland;
        std::optional<std::string> X;
        std::vector<std::string> Log;
        uint8_t KeyOfZ;  // fr types z on the W key
    } cases[] = {
        {noWayland,
         std::nullopt,
         {"Cannot connect to the Wayland compositor " + noWayland + " to read its keymap",
          "Keyboard layout \"fr\" from XKB_DEFAULT_LAYOUT"},
         'W'},
        {std::nullopt,
         ":-1",
         {"Cannot open the X display :-1 to read its keyboard layout",
          "Keyboard layout \"fr\" from XKB_DEFAULT_LAYOUT"},
         'W'},
        {std::nullopt, std::nullopt, {"Keyboard layout \"fr\" from XKB_DEFAULT_LAYOUT"}, 'W'},
        {noWayland,
         xDisplay,
         {"Cannot connect to the Wayland compositor " + noWayland + " to read its keymap",
          "Keyboard layout from the X server: English (US)"},
         'Z'},
    };
    for (const TCase& c : cases) {
        // Only the row built from xDisplay can hold an empty X; a nullopt X means DISPLAY is unset
        // and the row still runs.
        if (c.X && c.X->empty()) {
            std::printf("Xvfb is not installed: the X server row is skipped\n");
            continue;
        }
        // The last expected log line names the source used, so it labels a failing case.
        SCOPED_TRACE(c.Log.back());
        TScopedEnv env;
        env.Set("WAYLAND_DISPLAY", c.Wayland);
        env.Set("DISPLAY", c.X);
        // fr is set in every case, so a fallback gives z on the W key; the X row's 'Z' shows the X
        // server's layout won over it.
        env.Set("XKB_DEFAULT_LAYOUT", "fr");
        std::vector<std::string> log;
        const auto layout =
            CreateSessionKeyboardLayout([&](const std::string& l) { log.push_back(l); });
        const auto z = layout->KeyForChar(U'z');
        EXPECT_EQ(log, c.Log);
        ASSERT_TRUE(z);
        EXPECT_EQ(z->VirtualKey, c.KeyOfZ);
    }
}
