#include "onboarding/SettingsEdits.h"

#include "onboarding/SourceTransactions.h"

namespace velled {

void SettingsEdits::record(const std::function<void()>& save) const
{
    SourceTransactions* tour = m_tour ? m_tour() : nullptr;
    if (!tour) {
        save();
        return;
    }
    const SourceTransactions::Values before = tour->readAll();
    save();
    // The save may have ended the tour (nothing holds a source then).
    if (SourceTransactions* still = m_tour ? m_tour() : nullptr)
        still->changedOutside(before, still->readAll());
}

} // namespace velled
