/*
 * Shows the Trello pane in one of two forms, a connect invitation or the account line with its
 * boards, depending on whether the token store reports a connection. The constructor subscribes to
 * the token and board stores, and their signals rebuild the pane unless a wizard is showing.
 * Connecting for the first time and adding a board start the same add flow, while a row's edit
 * action starts a reconfigure flow for its board id. Removing a board and disconnecting only write
 * to the stores, without a redraw call of their own.
 */
#include "settings/TrelloSourceDetail.h"

#include "picker/PickerWidgets.h"
#include "settings/SettingsScaffold.h"
#include "settings/SourceStatusTexts.h"
#include "setup/SourceSetupComponents.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>

namespace velled {

TrelloSourceDetail::TrelloSourceDetail(SourcesPaneServices& services, QWidget* parent)
    : SourceDetailPane(services, parent)
{
    setObjectName(QStringLiteral("trelloDetail"));
    const SettingsFlowStores& s = m_services.flows;
    // A store can signal while a flow is still on screen; rebuilding then would replace the
    // wizard's page, so the redraw is skipped.
    auto redraw = [this] {
        if (!hasWizard())
            rebuild();
    };
    // Every store here may be null. Without a token store the pane still builds, as the connect
    // invitation.
    if (s.trelloTokens) {
        connect(s.trelloTokens, &TrelloTokenStore::tokenChanged, this, redraw);
        connect(s.trelloTokens, &TrelloTokenStore::handleChanged, this, redraw);
    }
    if (s.trelloBoards)
        connect(s.trelloBoards, &TrelloBoardSources::configsChanged, this, redraw);
    // The first build belongs in this constructor: while the base constructor runs, virtual calls
    // don't yet reach the overrides of this class.
    rebuild();
}

void TrelloSourceDetail::addBoard() { startWizard(makeTrelloAddFlow(m_services.flows)); }

void TrelloSourceDetail::editBoard(const QString& boardId)
{
    startWizard(makeTrelloReconfigureFlow(m_services.flows, boardId));
}

void TrelloSourceDetail::disconnectSource()
{
    // The account's keys only, which no run puts back.
    const SettingsFlowStores& s = m_services.flows;
    // The two stores are tested separately, so a missing token store doesn't keep the sign-in from
    // being reset.
    if (s.trelloTokens)
        s.trelloTokens->clear();
    if (s.trelloConnect)
        s.trelloConnect->reset();
}

// Makes the same test as buildContent(): 1 stands for the connected form, 0 for the invitation,
// also when there is no token store. Change both together, or the number no longer matches what
// was built.
int TrelloSourceDetail::contentState() const { return (m_services.flows.trelloTokens && m_services.flows.trelloTokens->isConnected()) ? 1 : 0; }

QWidget* TrelloSourceDetail::buildContent()
{
    const bool isConnected = m_services.flows.trelloTokens && m_services.flows.trelloTokens->isConnected();
    return isConnected ? connected(this) : notConnected(this);
}

QWidget* TrelloSourceDetail::notConnected(QWidget* parent)
{
    // Filled in by connectInvitation() and used below without a null check.
    QAbstractButton* connectButton = nullptr;
    QWidget* box = detail_ui::connectInvitation(QStringLiteral("Connect Trello"), QStringLiteral("Search and vell open cards from your Trello boards. After connecting you'll pick the boards Velled should look at."), QStringLiteral("Connect Trello…"),
                                                detail_ui::connectUnavailableText(m_services, QStringLiteral("Trello")),
                                                &connectButton, parent);
    box->setObjectName(QStringLiteral("trelloNotConnected"));
    connectButton->setObjectName(QStringLiteral("connectTrello"));
    connect(connectButton, &QAbstractButton::clicked, this, &TrelloSourceDetail::addBoard);
    setPrimary(connectButton);
    return box;
}

// Called only once buildContent() has found a token store, which is why trelloTokens is used
// unchecked here while trelloBoards is still tested.
QWidget* TrelloSourceDetail::connected(QWidget* parent)
{
    const SettingsFlowStores& s = m_services.flows;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("trelloConnected"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A handle of "ana" reads "Connected as @ana". Without one the line names "your Trello
    // account", and handleChanged redraws it later.
    const std::optional<QString> handle = s.trelloTokens->handle();
    QWidget* line = detail_ui::connectedLine(
        QStringLiteral("Connected as ") + (handle ? QStringLiteral("@") + *handle : QStringLiteral("your Trello account")), box);
    line->setObjectName(QStringLiteral("accountLine"));
    column->addWidget(line);

    const QList<TrelloBoardSources::BoardConfig> boards =
        s.trelloBoards ? source_texts::boardsByName(s.trelloBoards->configs()) : QList<TrelloBoardSources::BoardConfig>{};
    if (boards.isEmpty()) {
        auto* empty = new TextLine(QStringLiteral("No boards picked yet. Tap “Add board” to start."), Fonts::system(12),
                                   Tone::primary(0.55), box);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setMaxLines(4);
        empty->setContentsMargins(0, 10, 0, 10);
        column->addWidget(empty);
    } else {
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        section->addWidget(settings_ui::sectionHeader(QStringLiteral("Boards"), box));
        auto* rows = new QVBoxLayout;
        rows->setSpacing(4);
        for (const TrelloBoardSources::BoardConfig& config : boards) {
            // The row's callbacks run long after this loop, when the list behind `config` is gone,
            // so they capture their own copy of the id.
            const QString id = config.boardId;
            auto* row = new detail_ui::ItemRow(
                QStringLiteral("rectangle.stack"), config.boardName, source_texts::trelloMappingSummary(config), [this, id] { editBoard(id); },
                [this, id] {
                    if (TrelloBoardSources* configs = m_services.flows.trelloBoards)
                        configs->removeBoard(m_services.action(QStringLiteral("a board removed")), id);
                },
                QStringLiteral("Edit mapping"), QStringLiteral("Remove this board"), box);
            row->setObjectName(QStringLiteral("board-") + id);
            rows->addWidget(row);
        }
        section->addLayout(rows);
        column->addLayout(section);
    }

    auto* add = new InkPillButton(QStringLiteral("Add board"), {}, box);
    add->setObjectName(QStringLiteral("addBoard"));
    setSymbolIcon(add, SymbolIcon::Symbol::plus, Tone::of(Qt::white), 11);
    connect(add, &QAbstractButton::clicked, this, &TrelloSourceDetail::addBoard);
    setPrimary(add);
    QAbstractButton* disconnectButton = detail_ui::disconnectButton(box);
    connect(disconnectButton, &QAbstractButton::clicked, this, &TrelloSourceDetail::disconnectSource);
    QHBoxLayout* buttons = detail_ui::actionRow({add}, disconnectButton);
    column->addLayout(buttons);
    return box;
}

} // namespace velled
