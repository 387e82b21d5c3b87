/*
 * Draws one of two layouts from the token store's state: an invitation while it isn't connected,
 * or the workspace line with its lists, add buttons and a disconnect button. Clicks don't edit the
 * widgets; they start a wizard or change a store, and the store's signals then bring the pane back
 * through rebuild. While a wizard is open those signals are ignored, so its view isn't replaced
 * underneath it. The store pointers may be null, and a missing store is treated as not connected
 * or as an empty list.
 */
#include "settings/NotionSourceDetail.h"

#include "picker/PickerWidgets.h"
#include "settings/SettingsScaffold.h"
#include "settings/SourceStatusTexts.h"
#include "setup/SourceSetupComponents.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>

namespace velled {

NotionSourceDetail::NotionSourceDetail(SourcesPaneServices& services, QWidget* parent)
    : SourceDetailPane(services, parent)
{
    setObjectName(QStringLiteral("notionDetail"));
    const SettingsFlowStores& s = m_services.flows;
    auto redraw = [this] {
        if (!hasWizard())
            rebuild();
    };
    // The pane is the context object of each connection, so Qt drops them when the pane is
    // destroyed and the stores may outlive it.
    if (s.notionTokens) {
        connect(s.notionTokens, &NotionTokenStore::tokenChanged, this, redraw);
        connect(s.notionTokens, &NotionTokenStore::workspaceNameChanged, this, redraw);
    }
    if (s.notionDatabases)
        connect(s.notionDatabases, &NotionTodoSources::configsChanged, this, redraw);
    if (m_services.notionPages)
        connect(m_services.notionPages, &NotionPagesSources::configsChanged, this, redraw);
    // The first build belongs here and not in the base constructor, where virtual calls would not
    // yet reach this class's buildContent.
    rebuild();
}

void NotionSourceDetail::addDatabase() { startWizard(makeNotionAddFlow(m_services.flows, OnboardingFlow::NotionMode::database)); }

void NotionSourceDetail::addPage() { startWizard(makeNotionAddFlow(m_services.flows, OnboardingFlow::NotionMode::page)); }

void NotionSourceDetail::editDatabase(const QString& databaseId)
{
    startWizard(makeNotionReconfigureFlow(m_services.flows, databaseId));
}

void NotionSourceDetail::disconnectSource()
{
    // The account's keys only, which no run puts back.
    const SettingsFlowStores& s = m_services.flows;
    // The connect flow is preferred; clearing the token store is the fallback when there is none,
    // and with neither nothing happens. No rebuild is called, as the redraw is left to the token
    // store's signals.
    if (s.notionConnect)
        s.notionConnect->disconnectNotion();
    else if (s.notionTokens)
        s.notionTokens->clear();
}

// Uses the same test as buildContent, so 1 stands for the connected layout and 0 for the
// invitation. The two tests must be changed together.
int NotionSourceDetail::contentState() const { return (m_services.flows.notionTokens && m_services.flows.notionTokens->isConnected()) ? 1 : 0; }

QWidget* NotionSourceDetail::buildContent()
{
    // This test is also what lets connected() use notionTokens without a null check.
    const bool isConnected = m_services.flows.notionTokens && m_services.flows.notionTokens->isConnected();
    return isConnected ? connected(this) : notConnected(this);
}

QWidget* NotionSourceDetail::notConnected(QWidget* parent)
{
    // Filled in by connectInvitation through the pointer passed below, and used straight after
    // without a check.
    QAbstractButton* connectButton = nullptr;
    QWidget* box = detail_ui::connectInvitation(QStringLiteral("Connect Notion"), QStringLiteral("Search and vell tasks from your Notion databases or pages. Velled needs read access to the things you pick."), QStringLiteral("Connect Notion…"),
                                                detail_ui::connectUnavailableText(m_services, QStringLiteral("Notion")),
                                                &connectButton, parent);
    box->setObjectName(QStringLiteral("notionNotConnected"));
    connectButton->setObjectName(QStringLiteral("connectNotion"));
    connect(connectButton, &QAbstractButton::clicked, this, &NotionSourceDetail::addDatabase);
    setPrimary(connectButton);
    return box;
}

QWidget* NotionSourceDetail::connected(QWidget* parent)
{
    const SettingsFlowStores& s = m_services.flows;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("notionConnected"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A missing name doesn't mean a lost connection; the line then reads "Connected to your
    // workspace".
    const std::optional<QString> workspace = s.notionTokens->workspaceName();
    QWidget* line = detail_ui::connectedLine(QStringLiteral("Connected to ") + workspace.value_or(QStringLiteral("your workspace")), box);
    line->setObjectName(QStringLiteral("workspaceLine"));
    column->addWidget(line);

    const QList<NotionTodoSources::SourceConfig> databases =
        s.notionDatabases ? source_texts::databasesByName(s.notionDatabases->configs()) : QList<NotionTodoSources::SourceConfig>{};
    QList<NotionPagesSources::PageConfig> pages =
        m_services.notionPages ? m_services.notionPages->configs().values() : QList<NotionPagesSources::PageConfig>{};
    // Pages are sorted by title here, while databases get their order from databasesByName. Pages
    // with equal titles keep the order values() gave them. The comparison goes by character code,
    // so "Zebra" comes before "apple".
    std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.pageTitle < b.pageTitle; });
    if (databases.isEmpty() && pages.isEmpty()) {
        auto* empty = new TextLine(QStringLiteral("No databases or pages picked yet. Tap “Add database or page” to start."),
                                   Fonts::system(12), Tone::primary(0.55), box);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setMaxLines(4);
        empty->setContentsMargins(0, 10, 0, 10);
        column->addWidget(empty);
    } else {
        auto* lists = new QVBoxLayout;
        lists->setSpacing(6);
        if (!databases.isEmpty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(4);
            section->addWidget(settings_ui::sectionHeader(QStringLiteral("Databases"), box), 0, Qt::AlignHCenter);
            for (const NotionTodoSources::SourceConfig& config : databases) {
                // Copied because the row's callbacks run long after this loop, when config and the
                // list it refers to are gone.
                const QString id = config.databaseId;
                auto* row = new detail_ui::ItemRow(
                    QStringLiteral("tablecells"), config.databaseName, source_texts::notionMappingSummary(config), [this, id] { editDatabase(id); },
                    [this, id] {
                        // The store is looked up again at click time, and each removal gets a run
                        // of its own. The row isn't taken out here; configsChanged leads to the
                        // redraw.
                        if (NotionTodoSources* configs = m_services.flows.notionDatabases)
                            configs->removeDatabase(m_services.action(QStringLiteral("a database removed")), id);
                    },
                    QStringLiteral("Edit mapping"), QStringLiteral("Remove this database"), box);
                row->setObjectName(QStringLiteral("database-") + id);
                section->addWidget(row);
            }
            lists->addLayout(section);
        }
        if (!pages.isEmpty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(4);
            QWidget* header = settings_ui::sectionHeader(QStringLiteral("Pages"), box);
            // The extra 8 above applies only below a database section: with the 6 between sections
            // that makes 14, while a pages list on its own starts at 0.
            header->setContentsMargins(0, databases.isEmpty() ? 0 : 8, 0, 0);
            section->addWidget(header, 0, Qt::AlignHCenter);
            for (const NotionPagesSources::PageConfig& config : pages) {
                const QString id = config.pageId;
                // A page has no mapping, so its summary, edit callback and edit label are passed
                // empty; only removal is wired.
                auto* row = new detail_ui::ItemRow(
                    QStringLiteral("doc"), config.pageTitle, QString(), {},
                    [this, id] {
                        if (NotionPagesSources* configs = m_services.notionPages)
                            configs->removePage(m_services.action(QStringLiteral("a page removed")), id);
                    },
                    {}, QStringLiteral("Remove this page"), box);
                row->setObjectName(QStringLiteral("page-") + id);
                section->addWidget(row);
            }
            lists->addLayout(section);
        }
        column->addLayout(lists);
    }

    // Made after the empty and filled branches have joined, so the add and disconnect buttons are
    // there in both cases.
    auto* add = new InkPillButton(QStringLiteral("Add database"), {}, box);
    add->setObjectName(QStringLiteral("addDatabase"));
    setSymbolIcon(add, SymbolIcon::Symbol::plus, Tone::of(Qt::white), 11);
    connect(add, &QAbstractButton::clicked, this, &NotionSourceDetail::addDatabase);
    setPrimary(add);
    QAbstractButton* addPageButton = settings_ui::smallBorderedButton(QStringLiteral("Add page"), box);
    addPageButton->setObjectName(QStringLiteral("addPage"));
    // The bordered button's style sets its text 2 from the icon; the plus stands 6 from it.
    setSymbolIcon(addPageButton, SymbolIcon::Symbol::plus, Tone::primary(1), 11, 4);
    connect(addPageButton, &QAbstractButton::clicked, this, &NotionSourceDetail::addPage);
    QAbstractButton* disconnectButton = detail_ui::disconnectButton(box);
    connect(disconnectButton, &QAbstractButton::clicked, this, &NotionSourceDetail::disconnectSource);
    QHBoxLayout* buttons = detail_ui::actionRow({add, addPageButton}, disconnectButton);
    column->addLayout(buttons);
    return box;
}

} // namespace velled
