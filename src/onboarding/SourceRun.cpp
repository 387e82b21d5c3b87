/*
 * Lets an answer that arrives late find out whether the run it was started for still holds its
 * source. A SourceRun remembers its kind's generation number; endRun() raises that number, which
 * makes earlier handles stale, and then runs the queued endings.
 */
#include "onboarding/SourceRun.h"

#include "onboarding/SettingsEdits.h"

#include <utility>

namespace velled {

void SourceRun::Ledger::endRun(int kind)
{
    ++generation[kind];
    // Taken out of the table before any action runs, so an action that ends the same kind again
    // can't run these twice.
    const QList<Ending> endings = this->endings.take(kind);
    for (const Ending& ending : endings)
        if (ending.context && ending.action)
            ending.action();
}

void SourceRun::Ledger::endAll()
{
    if (ended)
        return;
    ended = true;
    const QList<int> kinds = endings.keys();
    for (int kind : kinds)
        endRun(kind);
}

SourceRun::SourceRun(std::shared_ptr<Ledger> ledger, int kind)
    : m_ledger(std::move(ledger)), m_kind(kind), m_generation(m_ledger ? m_ledger->generation.value(kind) : 0)
{
}

bool SourceRun::isCurrent() const
{
    return !m_ledger || (!m_ledger->ended && m_ledger->generation.value(m_kind) == m_generation);
}

void SourceRun::whenEnded(QObject* context, std::function<void()> action) const
{
    if (!isCurrent()) {
        if (context && action)
            action();
        return;
    }
    if (m_ledger)
        m_ledger->endings[m_kind].append(Ledger::Ending{context, std::move(action)});
}

bool SourceWrite::operator()(const std::function<void()>& save) const
{
    if (!m_run.isCurrent())
        return false;
    if (m_edits)
        m_edits->record(save);
    else
        save();
    return true;
}

} // namespace velled
