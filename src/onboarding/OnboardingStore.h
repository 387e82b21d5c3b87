#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace velled {

class Defaults;

// Whether the user finished the first-launch tour; the one piece of the tour that
// outlives a run. Read from the settings at every use; an absent key reads as not
// completed.
class OnboardingStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString completedKey = QStringLiteral("Velled.Onboarding.completed");

    explicit OnboardingStore(Defaults& defaults, QObject* parent = nullptr);

    bool isCompleted() const;
    // Held for this run whatever the settings say, and not saved (a settings file that
    // cannot be read tells nothing of the tour); the two operations below end the hold.
    void setCompleted(bool completed);

    // Completed, and the key written as true (also when it already was).
    void markCompleted();
    // Not completed, and the key removed (also when it already was absent).
    void reset();

signals:
    // Whenever the answer changes, whoever changed it.
    void isCompletedChanged();

private:
    void refresh();

    Defaults& m_defaults;
    std::optional<bool> m_held;
    // What observers were last told.
    bool m_announced = false;
};

} // namespace velled
