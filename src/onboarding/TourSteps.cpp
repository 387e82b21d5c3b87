/*
 * Ties each kind of page to a factory that creates it and returns the filled registry as a shared
 * object. No page is created here: the lambdas run later, when StepRegistry::make() looks up a
 * kind. The kinds are keys of a hash, so the order of the calls does not set the order of the
 * tour, and a kind added twice keeps the later factory.
 */
#include "onboarding/ChoiceSteps.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/FinaleStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/ObsidianModeStep.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PickDatabaseStep.h"
#include "onboarding/RemindersSteps.h"
#include "onboarding/WelcomeSteps.h"

namespace velled {

void registerTourSteps(StepRegistry& registry)
{
    using Step = OnboardingFlow::Step;
    // The lambdas capture nothing and pass no parent, so whoever calls make() has to take
    // ownership of the page.
    registry.add(Step::welcome, [](StepContext& c) { return new WelcomeStep(c.flow); });
    registry.add(Step::founderNote, [](StepContext& c) { return new FounderNoteStep(c.flow); });
    registry.add(Step::toolPicker, [](StepContext& c) { return new ToolPickerStep(c.flow); });
    registry.add(Step::notionMode, [](StepContext& c) { return new NotionModeStep(c.flow); });
    registry.add(Step::connectSource, [](StepContext& c) { return new ConnectSourceStep(c.flow, c.services); });
    registry.add(Step::pickDatabase, [](StepContext& c) { return new PickDatabaseStep(c.flow, c.services); });
    registry.add(Step::obsidianMode, [](StepContext& c) { return new ObsidianModeStep(c.flow, c.services); });
}

void registerTourTail(StepRegistry& registry)
{
    registerDayLineStep(registry);
    registerFirstTaskStep(registry);
    registerFinaleStep(registry);
}

std::shared_ptr<StepRegistry> makeTourRegistry()
{
    auto registry = std::make_shared<StepRegistry>();
    registerTourSteps(*registry);
    registerMappingSteps(*registry);
    registerRemindersSteps(*registry);
    registerTourTail(*registry);
    return registry;
}

} // namespace velled
