#pragma once

#include "settings/SettingsNavigation.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QListWidget;
class QStackedLayout;

namespace velled {

// Builds the pane of a section, afresh each time the section is selected.
using SettingsPaneFactory = std::function<QWidget*(SettingsSection section, QWidget* parent)>;

// The window's content: the sidebar of sections and the selected section's pane. With no
// selection it shows the Sources pane and highlights no row.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsNavigation& navigation, SettingsPaneFactory makePane, QWidget* parent = nullptr);

    QListWidget* sidebar() const { return m_sidebar; }
    QWidget* pane() const { return m_pane; }
    // The section whose pane is shown.
    SettingsSection shownSection() const { return m_shown; }

private:
    void showSelection();

    SettingsNavigation& m_navigation;
    SettingsPaneFactory m_makePane;
    QListWidget* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QPointer<QWidget> m_pane;
    SettingsSection m_shown = SettingsSection::sources;
};

// The one settings window of the process: show() opens it or brings the open one
// forward. Closing releases it on the next turn; the selection lives on in the
// navigation, so the next show() opens a new window on the same section.
class SettingsWindowController final : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kContentSize{820, 580};
    static constexpr QSize kMinimumContentSize{620, 420};

    SettingsWindowController(SettingsNavigation& navigation, SettingsPaneFactory makePane, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    void show();
    // The open window; null while none is open.
    QWidget* window() const { return m_window; }
    SettingsView* view() const;
    // Asks the open window to close, as its close button would.
    void close();
    SettingsNavigation& navigation() const { return m_navigation; }

signals:
    // A new window was built.
    void windowCreated(QWidget* window);

private:
    SettingsNavigation& m_navigation;
    SettingsPaneFactory m_makePane;
    QPointer<QWidget> m_window;
};

} // namespace velled
