#pragma once

#include "core/TaskSource.h"
#include "picker/DestinationProvider.h"
#include "picker/SubgoalPreload.h"
#include "core/VelledItem.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QObject>
#include <QStringList>

#include <exception>
#include <optional>

namespace velled::test {

// Holds a coroutine until the test opens it.
class Gate final : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    // Lets every waiting coroutine run on before returning.
    void open()
    {
        // Set before the signal, so that a coroutine which reaches pass() while others are being
        // resumed goes straight through instead of waiting for a signal that has already been
        // sent.
        m_open = true;
        emit opened();
        // Resumed coroutines may queue more work. Running it here lets a test check the outcome on
        // the line after open().
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCoro::Task<void> pass()
    {
        // Nothing sets the flag back, so an opened gate lets later callers through without
        // suspending them.
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }
signals:
    void opened();

private:
    bool m_open = false;
};

// A task source that answers what the test set, optionally only once a gate opens, and
// records every question it was asked.
class FakeSource final : public TaskSource {
public:
    FakeSource(const QString& id, const QString& name, QStringList* journal = nullptr)
        : TaskSource(id, name)
        , m_journal(journal)
    {
    }

    SourceAuthorizationStatus status = SourceAuthorizationStatus::authorized;
    QList<TaskCandidate> answer;
    // When set, it is thrown instead of giving the answer. Like the answer it is read after the
    // gate, so a test can still change either while the fetch is held.
    std::exception_ptr failure;
    // authorizationStatus() is meant never to fail; a source that does anyway.
    std::exception_ptr statusFailure;
    Gate* statusGate = nullptr;
    Gate* fetchGate = nullptr;

    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override
    {
        // Noted before the gate, so a call shows up in the journal even while its answer is held
        // back.
        note(QStringLiteral("status"));
        if (statusGate)
            co_await statusGate->pass();
        if (statusFailure)
            std::rethrow_exception(statusFailure);
        co_return status;
    }

    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override
    {
        note(QStringLiteral("fetch[") + matching + QLatin1Char(']'));
        if (fetchGate)
            co_await fetchGate->pass();
        if (failure)
            std::rethrow_exception(failure);
        // A copy: GCC 12 moves from a member named in co_return.
        QList<TaskCandidate> copy = answer;
        co_return copy;
    }

private:
    void note(const QString& what)
    {
        // The journal is optional. An entry is the source's id and the question, such as "trello
        // fetch[sam]", so several sources can share one journal.
        if (m_journal)
            m_journal->append(id() + QLatin1Char(' ') + what);
    }
    QStringList* m_journal;
};

// Left at their defaults, origin and section are absent, which is the case where grouping falls
// back on the source's name.
inline TaskCandidate candidate(const QString& sourceId, const QString& externalId, const QString& title,
                               int rank = 0, std::optional<QString> origin = std::nullopt,
                               std::optional<QString> section = std::nullopt)
{
    TaskCandidate c;
    c.sourceId = sourceId;
    c.externalId = externalId;
    c.title = title;
    c.sectionRank = rank;
    c.originName = std::move(origin);
    c.section = std::move(section);
    return c;
}

inline VelledItem pendingTask(const QString& title, std::optional<QString> note = std::nullopt)
{
    VelledItem item;
    // Each call makes a new id, so two tasks with the same title still differ. A test that
    // compares ids has to keep the item it was given.
    item.id = QUuid::createUuid();
    item.title = title;
    item.type = VelledItem::ItemType::pendingTask;
    item.note = std::move(note);
    item.createdAt = QDateTime(QDate(2026, 3, 10), QTime(8, 0));
    return item;
}

inline const TaskDestination groceries = TaskDestination::Reminders{QStringLiteral("L1"), QStringLiteral("Groceries")};
inline const TaskDestination tasksDb = TaskDestination::Notion{QStringLiteral("db1"), QStringLiteral("Tasks")};

class FakeCatalog final : public DestinationProvider {
public:
    DestinationChoices choices{{TaskDestination(), tasksDb, groceries}, tasksDb};
    FollowUpDefaults defaults;
    Gate* gate = nullptr;

    QCoro::Task<DestinationChoices> loadChoices() override
    {
        if (gate)
            co_await gate->pass();
        DestinationChoices copy = choices;
        co_return copy;
    }
    QCoro::Task<QList<TaskDestination>> availableDestinations() override
    {
        // Uses the same gate as loadChoices(), so one gate holds both questions.
        // followUpDefaults() takes no notice of it and answers at once.
        if (gate)
            co_await gate->pass();
        QList<TaskDestination> copy = choices.offered;
        co_return copy;
    }
    QCoro::Task<FollowUpDefaults> followUpDefaults(std::optional<SourceReference>) override
    {
        FollowUpDefaults copy = defaults;
        co_return copy;
    }
};

class FakePreloader final : public SubgoalPreloader {
public:
    QList<PreloadedSubgoal> found;
    QList<SourcePreload> asked;
    Gate* gate = nullptr;

    QCoro::Task<QList<PreloadedSubgoal>> preload(SourcePreload what) override
    {
        // Recorded before the wait, so a test can see what was asked while the answer is still
        // held.
        asked.append(what);
        if (gate)
            co_await gate->pass();
        QList<PreloadedSubgoal> copy = found;
        co_return copy;
    }
};

} // namespace velled::test
