#pragma once

#include <QObject>
#include <QString>

namespace velled {

class Defaults;

// Whether the user finished the first-launch tour; the one piece of the tour that
// outlives a run. An absent key reads as not completed.
class OnboardingStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString completedKey = QStringLiteral("Velled.Onboarding.completed");

    explicit OnboardingStore(Defaults& defaults, QObject* parent = nullptr);

    bool isCompleted() const { return m_isCompleted; }
    // Memory only; the two operations below also persist.
    void setCompleted(bool completed);

    // Completed, and the key written as true (also when it already was).
    void markCompleted();
    // Not completed, and the key removed (also when it already was absent).
    void reset();

signals:
    void isCompletedChanged();

private:
    Defaults& m_defaults;
    bool m_isCompleted = false;
};

} // namespace velled
