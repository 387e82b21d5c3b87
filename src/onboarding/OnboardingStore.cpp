/*
 * Combines a value held in memory with the saved key: the held one wins while it is present, and a
 * change of the combined answer is announced once.
 */
#include "onboarding/OnboardingStore.h"

#include "files/Defaults.h"
#include "platform/Observable.h"

namespace velled {

OnboardingStore::OnboardingStore(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_announced(isCompleted())
{
    m_defaults.follow(this, {completedKey}, [this] { refresh(); });
}

bool OnboardingStore::isCompleted() const { return m_held.value_or(m_defaults.boolValue(completedKey, false)); }

void OnboardingStore::refresh()
{
    if (setIfChanged(m_announced, isCompleted()))
        Q_EMIT isCompletedChanged();
}

void OnboardingStore::setCompleted(bool completed)
{
    m_held = completed;
    refresh();
}

void OnboardingStore::markCompleted()
{
    m_held.reset();
    m_defaults.setValue(completedKey, true);
    // Needed besides following the key: ending a hold of false over a saved true changes the
    // answer while the saved value stays the same.
    refresh();
}

void OnboardingStore::reset()
{
    m_held.reset();
    m_defaults.remove(completedKey);
    refresh();
}

} // namespace velled
