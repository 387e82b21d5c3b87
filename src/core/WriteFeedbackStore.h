#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace velled {

// The one-line notice of the moment about background work that failed (a write-back, a
// save). A notice is never queued: each post replaces the text and shows it for a
// fresh visibility window.
class WriteFeedbackStore final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds visibilityWindow{30};

    explicit WriteFeedbackStore(Clock& clock, QObject* parent = nullptr);

    const std::optional<QString>& lastError() const { return m_lastError; }

    // Shows `message` now and clears it visibilityWindow after this post.
    void post(const QString& message);
    // Removes the notice at once; no pending clear runs afterwards.
    void dismiss();

signals:
    void lastErrorChanged();

private:
    void setLastError(std::optional<QString> value);

    Clock& m_clock;
    std::optional<QString> m_lastError;
    Timeout m_clear;
};

// Launch hook for trying the notice by hand: when VELLED_DEBUG_WRITE_FEEDBACK is present
// in the environment (any value, the empty one too), posts a simulated write-back failure
// two seconds later. Keep the returned handle while the wait should stay armed; it is
// inactive when the variable is absent.
[[nodiscard]] Timeout startDebugWriteFeedbackHook(WriteFeedbackStore& store, Clock& clock);

} // namespace velled
