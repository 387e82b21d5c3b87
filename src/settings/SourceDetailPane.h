#pragma once

#include "settings/SettingsWizardFlows.h"
#include "settings/SourceWizardHost.h"
#include "picker/PickerWidgets.h"
#include "sources/SourceSettings.h"
#include "setup/RebuildingView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QHBoxLayout;
class QWindow;
class QUrl;

namespace velled {

class VdirRemindersSource;
class NotionPagesSources;
class ObsidianModeConfig;
class StepRegistry;
class TextBlock;
class WriteFeedbackStore;
struct OnboardingServices;

// What the Sources pane and its detail panes read and write: the sources' own stores,
// and the welcome tour's step views and services for the wizards they run.
struct SourcesPaneServices {
    SettingsFlowStores flows;
    NotionPagesSources* notionPages = nullptr;
    VdirRemindersSource* reminders = nullptr;
    ObsidianModeConfig* obsidianMode = nullptr;
    WriteFeedbackStore* feedback = nullptr;
    // The sources' settings, where the remembered vault name is read too.
    SourceSettings* settings = nullptr;
    OnboardingServices* wizard = nullptr;
    std::shared_ptr<const StepRegistry> steps;
    // Shows a folder in the file manager (the reminders folder that cannot be read).
    std::function<bool(const QString& folder)> revealFolder;
    // How the vault picker is shown; a window-modal dialog when empty. Tests hold the sheet.
    std::function<void(QWidget* sheet)> sheetShown;

    // A change the user makes in a pane (`what`, as the Settings window's own): a writer of
    // its own, never put back, so that what it saves stays when the tour puts a source back.
    SourceRun action(const QString& what) const;
};

// A source's detail pane: its own content, or, while the user adds or re-maps
// something, the wizard host in its place. While it shows in the active window, the
// pane's main button answers Return, unless a control with the focus uses Return itself.
class SourceDetailPane : public RebuildingView {
    Q_OBJECT

public:
    SourceDetailPane(SourcesPaneServices& services, QWidget* parent = nullptr);

    SourceWizardHost* wizardHost() const { return m_host; }
    bool hasWizard() const { return m_wizardShown; }
    // Shows the wizard for this run; nothing happens without a run.
    void startWizard(std::unique_ptr<OnboardingFlow> flow);
    // The host's close action: back to the pane's own content.
    void closeWizard();
    // Return: the wizard's main button, or the pane's own.
    bool pressReturn();
    QAbstractButton* primaryButton() const { return m_primary; }
    // Where a change of state fades: an ancestor that keeps the old height meanwhile
    // (the card's body); the pane itself by default.
    void setTransitionHost(QWidget* host) { m_transitionHost = host; }

    // How long the pane takes to change between the wizard and its own layouts.
    static constexpr int stateChangeMs = 220;

signals:
    // The pane went over to the wizard, back, or to another of its own layouts; the old
    // content is fading out over the new one.
    void contentStateChanged();

protected:
    QWidget* build() final;
    virtual QWidget* buildContent() = 0;
    // Which of its own layouts the pane shows (connected or not); a change animates.
    virtual int contentState() const { return 0; }
    // After the wizard closed, by "← Close" or by finishing.
    virtual void wizardClosed() {}
    void setPrimary(QAbstractButton* button) { m_primary = button; }
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    SourcesPaneServices& m_services;

private:
    std::unique_ptr<OnboardingFlow> m_pending;
    QPointer<SourceWizardHost> m_host;
    QPointer<QAbstractButton> m_primary;
    bool m_wizardShown = false;
    // The wizard shown, and the pane's own layout otherwise, at the last build.
    std::optional<std::pair<bool, int>> m_shownState;
    QPointer<QWidget> m_transitionHost;
    // The window whose Return presses the main button.
    QPointer<QWidget> m_returnWindow;
};

namespace detail_ui {

// The invitation of a browser sign-in (Notion, Trello): title, text, the connect button
// (returned through `button`) and the note that a browser tab opens. With `unavailable`
// the button is disabled and that text says why, in place of the note.
QWidget* connectInvitation(const QString& title, const QString& text, const QString& buttonTitle,
                           const std::optional<QString>& unavailable, QAbstractButton** button, QWidget* parent);
// Why this build cannot connect a browser sign-in source, before anyone tries; none when it can.
std::optional<QString> connectUnavailableText(const SourcesPaneServices& services, const QString& sourceName);
// The green dot and "Connected …" line over a connected source's lists.
QWidget* connectedLine(const QString& text, QWidget* parent);
// "Disconnect", which takes only the clicks meant for it.
QAbstractButton* disconnectButton(QWidget* parent);
// The row under the lists: the main add button, others, then "Disconnect" at the far end.
QHBoxLayout* actionRow(const QList<QAbstractButton*>& leading, QAbstractButton* disconnect);
// A column, centred, with the given spacing and insets.
QWidget* centredColumn(int spacing, QMargins insets, QWidget* parent);
// A centred wrapping text at most `maxWidth` wide.
TextBlock* centredText(const QString& text, const QFont& font, Tone tone, double maxWidth, QWidget* parent);
// "●  text": a status dot before a line.
QWidget* statusLine(const QColor& dot, double dotSize, const QString& text, const QFont& font, Tone tone,
                    QWidget* parent);

// One configured item (a database, page or board): a symbol, a name, a summary, and
// edit and remove buttons shown only while the pointer is over the row.
class ItemRow final : public QWidget {
    Q_OBJECT

public:
    ItemRow(const QString& symbol, const QString& name, const QString& summary, std::function<void()> onEdit, std::function<void()> onRemove,
            const QString& editTip, const QString& removeTip, QWidget* parent = nullptr);
    QAbstractButton* editButton() const { return m_edit; }
    QAbstractButton* removeButton() const { return m_remove; }
    bool isHovered() const { return m_hovered; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);
    void watchPlacement();
    // Where the row stands in its window changed: the pointer decides anew.
    void placed();
    void followPointer(QPoint global);
    bool isUnderPointer(QPoint global) const;

    QList<QPointer<QWidget>> m_watched;
    QRect m_placed;
    QPointer<QWindow> m_pointerWindow;
    QAbstractButton* m_edit = nullptr;
    QAbstractButton* m_remove = nullptr;
    bool m_hovered = false;
};

} // namespace detail_ui

} // namespace velled
