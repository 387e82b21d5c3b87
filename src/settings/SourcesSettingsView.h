#pragma once

#include "core/TaskSource.h"
#include "settings/SourceDetailPane.h"
#include "ui/CoalescedCall.h"

#include <QCoroTask>
#include <QWidget>

#include <array>
#include <optional>

class QAbstractButton;

namespace velled {

class RevealBox;
class SettingsSectionScaffold;

// What the Sources pane shows, read from the sources' stores on every redraw.
class SourcesModel final : public QObject {
    Q_OBJECT

public:
    enum class Card { notion, trello, reminders, obsidian };
    static QList<Card> cards() { return {Card::notion, Card::trello, Card::reminders, Card::obsidian}; }
    static QString cardName(Card card);

    SourcesModel(SourcesPaneServices& services, QObject* parent = nullptr);

    bool isConnected(Card card) const;
    QString statusLine(Card card) const;
    // The failure of the last Notion sign-in, while there is one.
    std::optional<QString> connectError() const;
    SourceAuthorizationStatus remindersStatus() const { return m_remindersStatus; }
    // Asks the reminders source again on the next turn, once however often this is called
    // before then; the last answer to arrive decides.
    void refreshRemindersStatus();

signals:
    void changed();
    void remindersStatusRefreshed();

private:
    QCoro::Task<void> queryReminders();

    SourcesPaneServices& m_services;
    SourceAuthorizationStatus m_remindersStatus = SourceAuthorizationStatus::notDetermined;
    quint64 m_remindersQueries = 0;
    CoalescedCall m_askReminders{this, [this] { queryReminders(); }};
};

// The Sources section: the last Notion sign-in failure, and one card per source whose
// header opens the source's detail pane below it, one card at a time.
class SourcesSettingsView final : public QWidget {
    Q_OBJECT

public:
    using Card = SourcesModel::Card;

    explicit SourcesSettingsView(SourcesPaneServices& services, QWidget* parent = nullptr);

    SourcesModel& model() const { return *m_model; }
    std::optional<Card> expanded() const { return m_expanded; }
    void toggle(Card card);
    // The open card's detail pane.
    SourceDetailPane* detail() const { return m_detail; }
    QAbstractButton* header(Card card) const;
    // The card's frame, its header and (while open) its body.
    QWidget* cardFrame(Card card) const { return m_cards[int(card)]; }
    // The header chevron's turn: -90 while closed, 0 while open.
    double chevronAngle(Card card) const;
    QWidget* banner() const { return m_banner; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    SourceDetailPane* makeDetail(Card card, QWidget* parent);

    SourcesPaneServices& m_services;
    SourcesModel* m_model;
    std::optional<Card> m_expanded;
    QWidget* m_banner = nullptr;
    QList<QWidget*> m_cards;
    QPointer<SourceDetailPane> m_detail;
    // The open card's body (its divider and detail pane) as it folds open and shut.
    QPointer<RevealBox> m_body;
    bool m_shownOnce = false;
};

} // namespace velled
