/*
 * Keeps timeouts in a list and fires them by hand: schedule() gives each a due time, and advance()
 * moves both clocks to each due one in turn.
 */
#include "support/FakeClock.h"

#include <algorithm>

namespace velled::test {

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

void FakeClock::schedule(std::chrono::milliseconds delay, const std::shared_ptr<TimeoutState>& state)
{
    m_entries.push_back({m_monotonic + delay.count(), m_seq++, state});
}

int FakeClock::pendingCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) {
        auto s = e.state.lock();
        return s && !s->done && (!s->hasContext || s->context);
    }));
}

void FakeClock::advance(std::chrono::milliseconds delta)
{
    const qint64 target = m_monotonic + delta.count();
    for (;;) {
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->due > target)
                continue;
            // Of two with the same due time, the first scheduled goes first.
            if (next == m_entries.end() || it->due < next->due || (it->due == next->due && it->seq < next->seq))
                next = it;
        }
        if (next == m_entries.end())
            break;
        // Copied and erased before fire(), since a callback may schedule more and reallocate
        // m_entries.
        const Entry entry = *next;
        m_entries.erase(next);
        m_now = m_now.addMSecs(entry.due - m_monotonic);
        m_monotonic = entry.due;
        if (auto s = entry.state.lock())
            s->fire();
    }
    // Covers the rest: advancing 100 past a call at 30 adds 30, then 70.
    m_now = m_now.addMSecs(target - m_monotonic);
    m_monotonic = target;
}

} // namespace velled::test
