#pragma once

#include "core/TaskCandidate.h"
#include "picker/PickerOrdering.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace velled {

class SchemaDriftStore;
class TaskSource;

// Fetches the candidates of every source for the typed text. Sources are asked one after
// another in their given order; a load publishes only when every source has answered,
// and a newer reload (or cancel) drops whatever an older load still brings back.
class CandidateLoader final : public QObject {
    Q_OBJECT

public:
    // Typing waits this long before the sources are asked; an empty text loads at once.
    static constexpr std::chrono::milliseconds kTypingWait{150};

    // `drift` may be null. The sources must outlive the loader.
    CandidateLoader(Clock& clock, SchemaDriftStore* drift, QObject* parent = nullptr);
    ~CandidateLoader() override;

    void setSources(QList<TaskSource*> sources);
    const QList<TaskSource*>& sources() const { return m_sources; }

    // Supersedes any running load with one for the trimmed query.
    void reload(const QString& query);
    // Drops the running load; the lists keep what the last completed load gave.
    void cancel();
    // Empties the candidate list at once (the failures stay).
    void clearCandidates();

    // The answers of the sources that gave candidates, in source order, as the sources
    // gave them (shared, not copied).
    const QList<QList<TaskCandidate>>& answers() const { return m_answers; }
    // Every candidate in one list: the answers one after another.
    const QList<TaskCandidate>& candidates() const;
    qsizetype candidateCount() const;
    const QList<PickerSourceFailure>& failures() const { return m_failures; }
    bool isLoading() const { return m_running; }

signals:
    // The candidates or the failures changed.
    void resultsChanged();
    // A load got to its end and published (whether or not anything changed).
    void loadCompleted();

private:
    void begin(quint64 generation, const QString& query);
    QCoro::Task<void> run(quint64 generation, QString query, QList<TaskSource*> sources);
    void publish(QList<QList<TaskCandidate>> answers, QList<PickerSourceFailure> failures);
    void forgetJoined();

    Clock& m_clock;
    QPointer<SchemaDriftStore> m_drift;
    QList<TaskSource*> m_sources;
    QList<QList<TaskCandidate>> m_answers;
    // candidates(), joined when first asked for after a change.
    mutable QList<TaskCandidate> m_joined;
    mutable bool m_joinedStale = false;
    QList<PickerSourceFailure> m_failures;
    Timeout m_wait;
    quint64 m_generation = 0;
    bool m_running = false;
};

} // namespace velled
