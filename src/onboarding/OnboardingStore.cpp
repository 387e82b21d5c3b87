#include "onboarding/OnboardingStore.h"

#include "files/Defaults.h"
#include "platform/Observable.h"

namespace velled {

OnboardingStore::OnboardingStore(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_isCompleted(defaults.boolValue(completedKey, false))
{
}

void OnboardingStore::setCompleted(bool completed)
{
    if (setIfChanged(m_isCompleted, completed))
        Q_EMIT isCompletedChanged();
}

void OnboardingStore::markCompleted()
{
    setCompleted(true);
    m_defaults.setValue(completedKey, true);
}

void OnboardingStore::reset()
{
    setCompleted(false);
    m_defaults.remove(completedKey);
}

} // namespace velled
