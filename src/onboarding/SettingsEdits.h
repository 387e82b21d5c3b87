#pragma once

#include <functional>

namespace velled {

class SourceTransactions;

// What the Settings window changes in the sources' settings while the tour holds them is
// the user's: the tour keeps it when it puts a source back. The Settings window says so
// where it writes, after its dialog or answer returned: each of its saves runs through
// `record`, which tells the tour what the save changed.
class SettingsEdits {
public:
    // `tour` is the tour's sources, null while no tour runs; read at each save.
    explicit SettingsEdits(std::function<SourceTransactions*()> tour) : m_tour(std::move(tour)) {}

    void record(const std::function<void()>& save) const;

private:
    std::function<SourceTransactions*()> m_tour;
};

} // namespace velled
