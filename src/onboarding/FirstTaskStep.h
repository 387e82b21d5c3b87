#pragma once

#include "core/TaskCandidate.h"
#include "core/TaskDestination.h"
#include "onboarding/WizardStep.h"

#include <QPointer>

#include <QCoroTask>

#include <optional>

#include <QLineEdit>

namespace velled {

class TaskSource;
struct OnboardingServices;

// The first-task step's state and rules, without widgets: the candidates of the four
// sources (asked at once, capped at 20 for all together, grouped by source, origin and
// section), the pick or the typed task, its destination, and the one start.
class FirstTaskModel final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype candidateCap = 20;

    struct CandidateGroup {
        QString sourceId;
        std::optional<QString> origin;
        std::optional<QString> section;
        int sectionRank = 0;
        QList<TaskCandidate> items;
        bool operator==(const CandidateGroup&) const = default;
    };
    struct Badge {
        QString letter;
        QColor fill;
        QColor letterColor;
    };

    FirstTaskModel(OnboardingFlow& flow, OnboardingServices& services, QObject* parent = nullptr);

    // Groups in the order their first candidate comes; candidates keep their order.
    static QList<CandidateGroup> group(const QList<TaskCandidate>& candidates);
    static Badge sourceBadge(const QString& sourceId);
    // "5 more in your sources — …", when more were found than are shown.
    static std::optional<QString> moreLine(qsizetype total, qsizetype shown);

    bool isLoading() const { return m_loading; }
    qsizetype totalCandidatesAvailable() const { return m_total; }
    const std::optional<QString>& selectedCandidateId() const { return m_selected; }
    const QString& freeText() const { return m_freeText; }
    const QList<TaskDestination>& availableDestinations() const { return m_destinations; }
    const TaskDestination& selectedDestination() const { return m_destination; }
    QString trimmedText() const { return m_freeText.trimmed(); }
    bool hasText() const { return !trimmedText().isEmpty(); }
    bool canVell() const { return hasText() || m_selected.has_value(); }
    // The destination row shows while a task is typed and there is a choice.
    bool showsDestinations() const { return hasText() && m_destinations.size() > 1; }

    // When the step comes on screen: the candidates (unless the flow has them), then the
    // destinations.
    QCoro::Task<void> appear();
    QCoro::Task<void> loadFirstTaskCandidates();
    void selectCandidate(const QString& id);
    void setFreeText(const QString& text);
    void setSelectedDestination(const TaskDestination& destination);
    // Starts the first Folvin and moves on; false when there is nothing to start or it
    // already started.
    bool vellFirstTask();

signals:
    void changed();

private:
    void startOrSwitch(const QString& name, const std::optional<SourceReference>& ref);

    QPointer<OnboardingFlow> m_flow;
    OnboardingServices& m_services;
    bool m_loading = false;
    qsizetype m_total = 0;
    std::optional<QString> m_selected;
    QString m_freeText;
    QList<TaskDestination> m_destinations;
    TaskDestination m_destination;
    bool m_destinationChosen = false;
    bool m_started = false;
};

// "Let's start: What are you working on right now?": a candidate to pick or a task to
// type, and "Vell your task".
class FirstVellStep final : public WizardStep {
    Q_OBJECT

public:
    FirstVellStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);

    FirstTaskModel& model() const { return *m_model; }
    QLineEdit* field() const { return m_field; }

protected:
    QWidget* build() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCandidates(QWidget* parent);
    QWidget* buildTypedTask(QWidget* parent);

    FirstTaskModel* m_model;
    QPointer<QLineEdit> m_field;
    int m_scrollValue = 0;
};

void registerFirstTaskStep(StepRegistry& registry);

} // namespace velled
