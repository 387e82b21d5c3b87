/*
 * Keeps one notice that a new post replaces and a timer removes. Both post and dismiss go through
 * setLastError, which emits only when setIfChanged reports a change.
 */
#include "core/WriteFeedbackStore.h"

#include "platform/Observable.h"

namespace velled {

WriteFeedbackStore::WriteFeedbackStore(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void WriteFeedbackStore::post(const QString& message)
{
    // A post at 0 s followed by another at 20 s stays up until 50 s, since the clear planned for
    // 30 s is dropped.
    setLastError(message);
    // Replacing the handle cancels the previous post's clear.
    m_clear = m_clock.after(visibilityWindow, this, [this] { setLastError(std::nullopt); });
}

void WriteFeedbackStore::dismiss()
{
    m_clear.cancel();
    setLastError(std::nullopt);
}

void WriteFeedbackStore::setLastError(std::optional<QString> value)
{
    if (setIfChanged(m_lastError, std::move(value)))
        emit lastErrorChanged();
}

Timeout startDebugWriteFeedbackHook(WriteFeedbackStore& store, Clock& clock)
{
    if (!qEnvironmentVariableIsSet("VELLED_DEBUG_WRITE_FEEDBACK"))
        return {};
    return clock.after(std::chrono::seconds(2), &store,
                       [&store] { store.post(QStringLiteral("Debug: simulated write-back failure")); });
}

} // namespace velled
