#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace velled {

// The sections of the settings window, in declaration order.
enum class SettingsSection { general, rhythm, schedule, sources, history, about };

QString settingsSectionTitle(SettingsSection section);
// The name of the section's symbol ("gearshape", "metronome", …).
QString settingsSectionSymbol(SettingsSection section);
// Every section in declaration order.
QList<SettingsSection> allSettingsSections();
// The sidebar's order: Sources, Rhythm, Schedule, History, General, About.
QList<SettingsSection> sidebarSettingsSections();

// Which section the settings window shows. It outlives the window, so reopening shows
// the section last chosen, and a caller can choose one before the window opens.
class SettingsNavigation final : public QObject {
    Q_OBJECT

public:
    explicit SettingsNavigation(QObject* parent = nullptr);

    const std::optional<SettingsSection>& selection() const { return m_selection; }
    // Stores the value; selectionChanged only on a real change.
    void setSelection(std::optional<SettingsSection> section);

signals:
    void selectionChanged();

private:
    std::optional<SettingsSection> m_selection = SettingsSection::sources;
};

} // namespace velled
