#pragma once

#include "core/SessionColor.h"

#include <QObject>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace velled {

class AccessibilityPermissionMonitor;
class HeartbeatService;
class LoginItemManager;
class PillPositionStore;
class SessionColorSchemeConfig;
class SettingsToggleRow;
class WindowGuardian;
class WindowGuardianConfig;

// What the General pane shows and does, over the stores that own each value. Nothing is
// kept here but the login item's last read state.
class GeneralSettingsModel final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        WindowGuardianConfig& guardianConfig;
        AccessibilityPermissionMonitor& permission;
        WindowGuardian& guardian;
        HeartbeatService& heartbeat;
        SessionColorSchemeConfig& colors;
        PillPositionStore& pillPosition;
        LoginItemManager& loginItem;
        // The reserve row cannot work inside a sandbox; from the environment by default.
        std::optional<bool> sandboxed = {};
    };

    static const QString kSandboxVariable;

    explicit GeneralSettingsModel(Dependencies deps, QObject* parent = nullptr);

    bool isSandboxed() const { return m_sandboxed; }

    bool loginItemEnabled() const { return m_loginItemEnabled; }
    void refreshLoginItemState();
    // Registers or removes the autostart entry, then shows what really happened.
    void setLoginItem(bool enabled);

    bool dayLineReserveEnabled() const;
    // Stores the switch, asks for the window manager's help when it is missing, and
    // otherwise starts or stops the guardian.
    void setDayLineReserve(bool enabled);
    void grantAccessibilityPermission() { setDayLineReserve(true); }
    bool showsPermissionButton() const;

    bool rememberPosition() const;
    void setRememberPosition(bool remember);
    bool showsResetButton() const;
    void resetPillPosition();

    SessionColorScheme scheme() const;
    void selectScheme(SessionColorScheme scheme);

    bool heartbeatEnabled() const;
    void setHeartbeatEnabled(bool enabled);
    // Shown under the switch when this build has nowhere to send the ping.
    QString heartbeatNote() const;

signals:
    // Anything the pane shows may have changed.
    void changed();

private:
    Dependencies m_deps;
    bool m_sandboxed = false;
    bool m_loginItemEnabled = false;
};

// The General section: login, the day-line reserve, the pill's position, the session
// colours, the activity signal and the diagnostics block.
class GeneralSettingsView final : public QWidget {
    Q_OBJECT

public:
    // makeDiagnostics builds the diagnostics block at the end (none: left out).
    GeneralSettingsView(GeneralSettingsModel* model, std::function<QWidget*(QWidget*)> makeDiagnostics,
                        QWidget* parent = nullptr);

    GeneralSettingsModel& model() const { return *m_model; }
    SettingsToggleRow* loginRow() const { return m_loginRow; }
    SettingsToggleRow* reserveRow() const { return m_reserveRow; }
    SettingsToggleRow* rememberRow() const { return m_rememberRow; }
    SettingsToggleRow* heartbeatRow() const { return m_heartbeatRow; }
    QAbstractButton* permissionButton() const { return m_permission; }
    QAbstractButton* resetButton() const { return m_reset; }
    // The scheme rows in scheme order.
    QList<QAbstractButton*> schemeRows() const { return m_schemeRows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    GeneralSettingsModel* m_model;
    SettingsToggleRow* m_loginRow = nullptr;
    SettingsToggleRow* m_reserveRow = nullptr;
    SettingsToggleRow* m_rememberRow = nullptr;
    SettingsToggleRow* m_heartbeatRow = nullptr;
    QAbstractButton* m_permission = nullptr;
    QAbstractButton* m_reset = nullptr;
    QList<QAbstractButton*> m_schemeRows;
};

} // namespace velled
