#pragma once

#include "onboarding/OnboardingServices.h"

#include <memory>

namespace velled {

class OnboardingStore;
class OnboardingWindowController;
class StepRegistry;

// What the delegate keeps for the welcome tour: its completion flag, the services its
// steps use, the registry of its steps and the wizard window while it is up.
struct AppOnboardingParts {
    AppOnboardingParts();
    ~AppOnboardingParts();

    std::unique_ptr<OnboardingStore> store;
    std::unique_ptr<RemindersPermission> remindersAccess;
    std::unique_ptr<BrowserSignIn> trelloSignIn;
    std::unique_ptr<BrowserSignIn> notionSignIn;
    OnboardingServices services;
    std::shared_ptr<StepRegistry> registry;
    std::unique_ptr<OnboardingWindowController> window;
};

} // namespace velled
