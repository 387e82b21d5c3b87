#pragma once

#include <QWidget>

class QScrollArea;

namespace velled {

class RhythmModeList;
class RhythmModeStore;

// The Rhythm section of the settings window: its title and description over the five
// mode rows in a scroll view of their own. A click sets the mode; nothing else happens
// (no introduction, no first use, no toast).
class RhythmSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit RhythmSettingsView(RhythmModeStore& modes, QWidget* parent = nullptr);

    RhythmModeList* modeList() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    RhythmModeList* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace velled
