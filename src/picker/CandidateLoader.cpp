/*
 * Asks the sources for candidates one at a time and publishes their answers and failures together.
 * reload() waits for a pause in typing unless the query is empty, then begin() clears the drift
 * entries and starts the run() coroutine, which ends in publish(). Each reload() or cancel()
 * raises m_generation, and a load holding an older number stops at its next check. The joined list
 * is built on demand from the separate answers.
 */
#include "picker/CandidateLoader.h"

#include "core/SchemaDriftStore.h"
#include "core/TaskSource.h"
#include "platform/Observable.h"

#include <QPointer>

namespace velled {

CandidateLoader::CandidateLoader(Clock& clock, SchemaDriftStore* drift, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_drift(drift)
{
}

CandidateLoader::~CandidateLoader() = default;

void CandidateLoader::setSources(QList<TaskSource*> sources)
{
    m_sources = std::move(sources);
}

void CandidateLoader::reload(const QString& query)
{
    const quint64 generation = ++m_generation;
    m_wait.cancel();
    QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        begin(generation, trimmed);
        return;
    }
    // Set before the wait starts, so isLoading() is already true during the typing pause.
    m_running = true;
    m_wait = m_clock.after(kTypingWait, this, [this, generation, trimmed] { begin(generation, trimmed); });
}

void CandidateLoader::cancel()
{
    ++m_generation;
    m_wait.cancel();
    // A superseded run() returns without clearing this flag, so it has to be cleared here.
    m_running = false;
}

void CandidateLoader::clearCandidates()
{
    // The generation is left alone, so a load under way can still publish new candidates after
    // this.
    if (m_answers.isEmpty())
        return;
    m_answers.clear();
    forgetJoined();
    emit resultsChanged();
}

const QList<TaskCandidate>& CandidateLoader::candidates() const
{
    if (m_joinedStale) {
        m_joined.reserve(candidateCount());
        for (const QList<TaskCandidate>& answer : m_answers)
            m_joined.append(answer);
        m_joinedStale = false;
    }
    return m_joined;
}

void CandidateLoader::forgetJoined()
{
    // candidates() appends to this list, so it must be empty before the next join or old entries
    // would stay in it.
    m_joined = {};
    m_joinedStale = true;
}

qsizetype CandidateLoader::candidateCount() const
{
    qsizetype count = 0;
    for (const QList<TaskCandidate>& answer : m_answers)
        count += answer.size();
    return count;
}

void CandidateLoader::begin(quint64 generation, const QString& query)
{
    if (generation != m_generation)
        return;
    m_running = true;
    // Every load starts without drift rows; the sources record them again as they answer.
    if (m_drift)
        m_drift->setEntries({});
    // Runs on its own; its frame ends with the coroutine.
    run(generation, query, m_sources);
}

QCoro::Task<void> CandidateLoader::run(quint64 generation, QString query, QList<TaskSource*> sources)
{
    QPointer<CandidateLoader> self(this);
    const auto superseded = [&] { return !self || generation != m_generation; };

    // Each source's answer is kept as it came: no candidate is copied or moved, and a
    // source that answers from its cache shares that list.
    QList<QList<TaskCandidate>> answers;
    answers.reserve(sources.size());
    QList<PickerSourceFailure> failures;
    for (TaskSource* source : sources) {
        const QString id = source->id();
        const QString name = source->displayName();
        std::optional<SourceAuthorizationStatus> status;
        // The exception is stored because co_await is not allowed inside a catch block, and so
        // that the superseded check comes before any failure is recorded.
        std::exception_ptr statusFailure;
        try {
            status = co_await source->authorizationStatus();
        } catch (...) {
            statusFailure = std::current_exception();
        }
        if (superseded())
            co_return;
        // A failing source is noted and skipped, so the remaining ones are still asked.
        if (statusFailure) {
            failures.append({id, name, SourceError::classify(statusFailure)});
            continue;
        }

        switch (*status) {
        // A source that is not set up is passed over silently, unlike one without permission,
        // which is listed as a failure.
        case SourceAuthorizationStatus::notConfigured:
            continue;
        case SourceAuthorizationStatus::notDetermined:
        case SourceAuthorizationStatus::denied:
        case SourceAuthorizationStatus::restricted:
            failures.append({id, name, SourceError::permissionDenied()});
            continue;
        case SourceAuthorizationStatus::authorized:
            break;
        }

        CandidateResult result = co_await source->fetchCandidates(query);
        if (superseded())
            co_return;
        if (!result)
            failures.append({id, name, std::move(result.error())});
        else if (!result->isEmpty())
            answers.append(std::move(*result));
    }
    // Each co_await above is followed by a superseded check, so the load is still the current one
    // here.
    publish(std::move(answers), std::move(failures));
}

void CandidateLoader::publish(QList<QList<TaskCandidate>> answers, QList<PickerSourceFailure> failures)
{
    // Cleared before the signals, so their receivers see isLoading() as false.
    m_running = false;
    // An answer the source gave again unchanged compares equal at once (the same list).
    bool changed = setIfChanged(m_answers, std::move(answers));
    if (changed)
        forgetJoined();
    // The call stands before the || so that it always runs; the other way round, changed
    // candidates would keep the new failures from being stored.
    changed = setIfChanged(m_failures, std::move(failures)) || changed;
    if (changed)
        emit resultsChanged();
    emit loadCompleted();
}

} // namespace velled
