#pragma once

#include "settings/SourceDetailPane.h"

#include <memory>

namespace velled {

class LoginItemManager;
class SettingsNavigation;
class SettingsWindowController;

// What the delegate keeps for the settings window: the section it shows (which outlives
// the window), the window's controller, and the login item the General pane switches.
struct AppSettingsParts {
    AppSettingsParts();
    ~AppSettingsParts();

    std::unique_ptr<SettingsNavigation> navigation;
    std::unique_ptr<LoginItemManager> loginItem;
    // What the Sources pane and its wizards work with.
    SourcesPaneServices sources;
    std::unique_ptr<SettingsWindowController> window;
};

} // namespace velled
