/*
 * Gives the settings sections their titles, symbol names and two orders, and holds which section
 * is selected. A caller changes the selection through setSelection(), and listeners learn of it
 * from selectionChanged().
 */
#include "settings/SettingsNavigation.h"

namespace velled {

QString settingsSectionTitle(SettingsSection section)
{
    // There is no default case, so a compiler can warn when a new section lacks a title; a value
    // outside the enum gives an empty string.
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("General");
    case SettingsSection::rhythm:
        return QStringLiteral("Rhythm");
    case SettingsSection::schedule:
        return QStringLiteral("Schedule");
    case SettingsSection::sources:
        return QStringLiteral("Sources");
    case SettingsSection::history:
        return QStringLiteral("History");
    case SettingsSection::about:
        return QStringLiteral("About");
    }
    return {};
}

QString settingsSectionSymbol(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("gearshape");
    case SettingsSection::rhythm:
        return QStringLiteral("metronome");
    case SettingsSection::schedule:
        return QStringLiteral("calendar.badge.clock");
    case SettingsSection::sources:
        return QStringLiteral("link.circle");
    case SettingsSection::history:
        return QStringLiteral("calendar");
    case SettingsSection::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

QList<SettingsSection> allSettingsSections()
{
    return {SettingsSection::general, SettingsSection::rhythm,  SettingsSection::schedule,
            SettingsSection::sources, SettingsSection::history, SettingsSection::about};
}

// Holds the same six sections as allSettingsSections() in another order, so a new section has to
// be added to both lists.
QList<SettingsSection> sidebarSettingsSections()
{
    return {SettingsSection::sources, SettingsSection::rhythm,  SettingsSection::schedule,
            SettingsSection::history, SettingsSection::general, SettingsSection::about};
}

SettingsNavigation::SettingsNavigation(QObject* parent) : QObject(parent) {}

void SettingsNavigation::setSelection(std::optional<SettingsSection> section)
{
    // Two empty selections also count as equal. Returning here keeps a listener that sets the same
    // section again from starting an endless round of signals.
    if (section == m_selection)
        return;
    // Stored before the signal, so that listeners read the new section.
    m_selection = section;
    emit selectionChanged();
}

} // namespace velled
