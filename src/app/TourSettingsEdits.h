#pragma once

#include "onboarding/SourceTransactions.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace velled {

// What the user changes in the settings window while the tour runs is theirs: when the
// tour puts a source back, it leaves those changes as they now are. A change is the
// settings window's when it is made while the program handles the user's input there (a
// press, a key, a wheel turn), up to the first event for anything else: nothing the tour
// does, and nothing a timer or an answer runs, is taken for the settings window's, so the
// tour never keeps a save of its own this way. Input to a dialog the settings window
// opened counts as the window's.
class TourSettingsEdits final : public QObject {
    Q_OBJECT

public:
    // `settingsWindow` is the open settings window (null while none is open), `tour` the
    // tour's sources (null while no tour runs); both are read at each use.
    TourSettingsEdits(std::function<QWidget*()> settingsWindow, std::function<SourceTransactions*()> tour,
                      QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inSettingsWindow(QObject* object) const;
    void begin();
    void end();

    std::function<QWidget*()> m_settingsWindow;
    std::function<SourceTransactions*()> m_tour;
    // The sources' settings as they stood when the user's input in the settings window began.
    std::optional<SourceTransactions::Values> m_before;
};

} // namespace velled
