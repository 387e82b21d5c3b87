/*
 * Keeps little state of its own: the search field, the last load error, a load counter and the
 * scroll position. The loaded items, the ticked ids and the loading flags live in the
 * OnboardingFlow, and kind() maps its current source to the case the other methods switch on. The
 * constructor builds the page, then starts loadSourceItems(), which puts its answer into the flow
 * and rebuilds. buildList() draws the flow's items through filteredRows(), a click on a row goes
 * back to the flow through toggle(), and "Continue" runs saveSourceSelection(), which saves what
 * is due and moves the flow on.
 */
#include "onboarding/PickDatabaseStep.h"

#include "onboarding/ConnectSourceStep.h"
#include "onboarding/LoadFailureText.h"
#include "onboarding/PickRules.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>

#include <cmath>
#include <exception>

namespace velled {

namespace {

// The strings are UTF-8 and hold dashes beyond ASCII, so they are read with QString::fromUtf8.
// "empty" is shown only when the source is connected and still has no items.
struct KindTexts {
    const char* title;
    const char* subtitle;
    const char* empty;
};

// Indexed by int(PickDatabaseStep::Kind), so the entries must stay in the order of that enum:
// Kind::reminders is 3 and finds the fourth entry. The blank last entry keeps the index valid for
// obsidian, which has nothing to pick.
const KindTexts kKindTexts[] = {
    {"Which board or database holds your tasks?",
     "Pick one or more. The recently-edited ones come first — likely your active task lists.",
     "No databases found in your workspace."},
    {"On which page(s) are your tasks listed?", "Pick one or more. Pages with checkboxes work best.",
     "No pages found in your workspace."},
    {"Which boards store your tasks?", "Pick one or more boards you actively work on.", "No boards found."},
    {"Which Reminders lists hold your tasks?",
     "Pick one or more lists. Pick none to read all of them — Velled won't pre-filter.", "No reminder lists found."},
    {"", "", ""},
};

// One tick row: icon box, title and subtitle, an optional badge, the tick box.
class PickRow final : public SelectableCard {
public:
    // "selected" is read once, for the card and for the tick box, so a changed tick shows when the
    // page is rebuilt with new rows. An empty "looksRight" means no badge at all, while false
    // still gives one, "candidate".
    PickRow(const QString& icon, const QString& title, const QString& subtitle, bool selected,
            std::optional<bool> looksRight, QWidget* parent)
        : SelectableCard(parent)
    {
        setObjectName(QStringLiteral("pickRow"));
        setSelected(selected);
        setFills(QColor::fromRgbF(0.961f, 0.949f, 0.925f), Qt::white);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* iconBox = new IconBox(icon, this);
        row->addWidget(iconBox);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* t = wizard::text(title, Fonts::system(14, Fonts::Weight::Medium), wizard::ink(), this);
        t->setObjectName(QStringLiteral("rowTitle"));
        t->setElide(Qt::ElideRight);
        const QFont subtitleFont = Fonts::system(11);
        // filteredRows() passes a single space where it has no subtitle; trimming makes that count
        // as none.
        if (subtitle.trimmed().isEmpty()) {
            // Without a subtitle the row keeps its two-line height, the title centred in it.
            texts->addStretch(1);
            texts->addWidget(t);
            texts->addStretch(1);
            auto* holder = new QWidget(this);
            // The same sum as the two-line layout: the title, the 1 px spacing set on "texts", and
            // one subtitle line rounded up. A title of 17 and a subtitle line of 13.2 would give
            // 17 + 1 + 14 = 32.
            holder->setMinimumHeight(t->sizeHint().height() + 1 + int(std::ceil(QFontMetricsF(subtitleFont).height())));
            texts->setContentsMargins(0, 0, 0, 0);
            holder->setLayout(texts);
            row->addWidget(holder, 1);
        } else {
            texts->addWidget(t);
            auto* s = wizard::text(subtitle, subtitleFont, wizard::secondaryText(), this);
            s->setObjectName(QStringLiteral("rowSubtitle"));
            s->setElide(Qt::ElideRight);
            texts->addWidget(s);
            row->addLayout(texts, 1);
        }
        row->addSpacing(6);
        // Tests whether there is a value, not whether it is true; the value itself then picks the
        // text and colours.
        if (looksRight) {
            auto* badge = new TagLabel(*looksRight ? QStringLiteral("looks right") : QStringLiteral("candidate"),
                                       Fonts::system(10, Fonts::Weight::Medium),
                                       *looksRight ? Palette::amberDeep() : wizard::secondaryText(),
                                       *looksRight ? Palette::amberSoft() : wizard::paper(), QMarginsF(8, 2, 8, 2), 10,
                                       this);
            badge->setObjectName(QStringLiteral("badge"));
            row->addWidget(badge);
        }
        auto* tick = new TickBox(18, 10, this);
        tick->setTicked(selected);
        row->addWidget(tick);
    }

private:
    class IconBox final : public QWidget {
    public:
        IconBox(const QString& icon, QWidget* parent) : QWidget(parent), m_icon(icon) { setFixedSize(30, 30); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 7, 7);
            p.fillPath(path, wizard::paper());
            wizard_paint::strokeInside(p, QRectF(rect()), 7, wizard::borderLine(), 1);
            // A clipboard for boards, databases and lists; a folded page for pages.
            p.setPen(QPen(wizard::ink2(), 1.2));
            p.setBrush(Qt::white);
            // Centred in the 30 by 30 box: 10 px free at the left and right of the 10 px width, 8
            // px above and below the 14 px height.
            const QRectF sheet(10, 8, 10, 14);
            if (m_icon == QStringLiteral("page")) {
                QPainterPath page;
                // The outline leaves out the top right corner: it runs from (17, 8) straight to
                // (20, 11), which reads as the fold.
                page.moveTo(sheet.topLeft());
                page.lineTo(sheet.right() - 3, sheet.top());
                page.lineTo(sheet.right(), sheet.top() + 3);
                page.lineTo(sheet.bottomRight());
                page.lineTo(sheet.bottomLeft());
                page.closeSubpath();
                p.drawPath(page);
            } else {
                p.drawRoundedRect(sheet, 1.5, 1.5);
                p.setBrush(wizard::ink2());
                // The clip straddles the top edge of the sheet: the sheet starts at y = 8 and the
                // clip covers 6.5 to 9.5, centred on x = 15.
                p.drawRect(QRectF(sheet.center().x() - 2.5, sheet.top() - 1.5, 5, 3));
            }
            // Three lines of text at y = 13, 16 and 19, each 2.5 px in from the sides; both icon
            // shapes share them.
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(sheet.left() + 2.5, sheet.top() + 5 + i * 3), QPointF(sheet.right() - 2.5, sheet.top() + 5 + i * 3));
        }

    private:
        QString m_icon;
    };
};

} // namespace

// The search field is made once and outlives the pages: build() moves it from page to page, so the
// typed text and the cursor are not lost. It has to exist before the first rebuild(), because
// build() uses it without a check.
PickDatabaseStep::PickDatabaseStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services)
{
    setObjectName(QStringLiteral("pickDatabaseStep"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setFrame(false);
    m_search->setFont(Fonts::system(13));
    // A plain field: as tall as its line of text, without the room a style keeps for a frame.
    m_search->setFixedHeight(QFontMetrics(m_search->font()).height() + 2);
    m_search->hide();
    // Rebuilding gives the field a new parent, which hides it for a moment and takes the keyboard
    // focus. The focus is noted before and given back after, or typing would stop after one
    // letter.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        const bool focused = m_search->hasFocus();
        rebuild();
        if (focused)
            m_search->setFocus();
    });
    rebuild();
    // The task is not awaited: a QCoro coroutine starts running at the call and goes on by itself
    // after its first suspension.
    loadSourceItems();
}

// Without a current source the answer is notionDatabase, so the page still has texts to show. A
// caller that must tell the two apart has to ask currentSource() itself, as loadSourceItems()
// does.
PickDatabaseStep::Kind PickDatabaseStep::kind() const
{
    const std::optional<OnboardingFlow::SourceKind> source = flow().currentSource();
    if (!source)
        return Kind::notionDatabase;
    switch (source->kind) {
    case OnboardingFlow::SourceKind::Kind::notionDatabase: return Kind::notionDatabase;
    case OnboardingFlow::SourceKind::Kind::notionPage: return Kind::notionPage;
    case OnboardingFlow::SourceKind::Kind::trello: return Kind::trello;
    case OnboardingFlow::SourceKind::Kind::reminders: return Kind::reminders;
    case OnboardingFlow::SourceKind::Kind::obsidian: return Kind::obsidian;
    }
    return Kind::notionDatabase;
}

QString PickDatabaseStep::sourceKey() const
{
    switch (kind()) {
    case Kind::notionDatabase: return QStringLiteral("notion-db");
    case Kind::notionPage: return QStringLiteral("notion-page");
    case Kind::trello: return QStringLiteral("trello");
    case Kind::reminders: return QStringLiteral("reminders");
    case Kind::obsidian: return QStringLiteral("obsidian");
    }
    return {};
}

QString PickDatabaseStep::searchText() const { return m_search ? m_search->text() : QString(); }
// Goes through textChanged like typing does, so a new text rebuilds the list; setting the text
// already there emits nothing.
void PickDatabaseStep::setSearchText(const QString& text) { m_search->setText(text); }

// A clock given by the services goes first, so the ages and badges can be worked out for a chosen
// time.
QDateTime PickDatabaseStep::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
}

// The ticks of each kind are kept apart in the flow, so they do not depend on this widget staying
// alive.
QSet<QString> PickDatabaseStep::selection() const
{
    switch (kind()) {
    case Kind::notionDatabase: return flow().selectedNotionDatabaseIds();
    case Kind::notionPage: return flow().selectedNotionPageIds();
    case Kind::trello: return flow().selectedTrelloBoardIds();
    case Kind::reminders: return flow().selectedRemindersListIds();
    case Kind::obsidian: return {};
    }
    return {};
}

void PickDatabaseStep::setSelection(const QSet<QString>& ids)
{
    switch (kind()) {
    case Kind::notionDatabase: flow().setSelectedNotionDatabaseIds(ids); break;
    case Kind::notionPage: flow().setSelectedNotionPageIds(ids); break;
    case Kind::trello: flow().setSelectedTrelloBoardIds(ids); break;
    case Kind::reminders: flow().setSelectedRemindersListIds(ids); break;
    case Kind::obsidian: break;
    }
}

void PickDatabaseStep::toggle(const QString& id)
{
    // Works on a copy and writes the whole set back. remove() tells whether the id was there: with
    // {a}, toggling b gives {a, b}, and toggling a gives the empty set.
    QSet<QString> ids = selection();
    if (!ids.remove(id))
        ids.insert(id);
    setSelection(ids);
}

std::optional<QString> PickDatabaseStep::notConnectedSource() const
{
    // A loader without an "available" check counts as connected; only a check that answers false
    // makes the source missing.
    const auto missing = [](const std::function<bool()>& available) { return available && !available(); };
    switch (kind()) {
    case Kind::notionDatabase:
        return missing(m_services.notionDatabases.available) ? std::optional(QStringLiteral("Notion")) : std::nullopt;
    case Kind::notionPage:
        return missing(m_services.notionPageList.available) ? std::optional(QStringLiteral("Notion")) : std::nullopt;
    case Kind::trello:
        return missing(m_services.trelloBoards.available) ? std::optional(QStringLiteral("Trello")) : std::nullopt;
    case Kind::reminders:
    case Kind::obsidian:
        break;
    }
    return std::nullopt;
}

// Counts all loaded items, not the rows left by the search, so the field does not vanish while the
// user narrows the list. Five items show no field, six do.
bool PickDatabaseStep::showsSearch() const
{
    switch (kind()) {
    case Kind::notionDatabase: return flow().notionDatabases().size() > 5;
    case Kind::notionPage: return flow().notionPages().size() > 5;
    case Kind::trello: return flow().trelloBoards().size() > 5;
    case Kind::reminders: return flow().remindersLists().size() > 5;
    case Kind::obsidian: return false;
    }
    return false;
}

// Reminders can go on with no ticks because none stands for all lists, and obsidian has nothing to
// tick. The other kinds need at least one.
bool PickDatabaseStep::canContinue() const
{
    if (kind() == Kind::reminders || kind() == Kind::obsidian)
        return true;
    return !selection().isEmpty();
}

QString PickDatabaseStep::selectionSummary() const
{
    switch (kind()) {
    case Kind::reminders: return pick_rules::listsSummary(selection().size());
    case Kind::obsidian: return {};
    default: return pick_rules::selectedSummary(selection().size());
    }
}

QList<PickDatabaseStep::Row> PickDatabaseStep::filteredRows() const
{
    const QString search = searchText();
    QList<Row> rows;
    // Taken once, so that all rows of one pass measure their age and their badge against the same
    // moment.
    const QDateTime at = now();
    // Shared by databases and pages. "title" is the text the search is matched against and
    // "shownTitle" the text on the row; they differ for a page without a title, which is shown as
    // "Untitled".
    const auto notionRows = [&](const auto& items, const QString& icon, auto title, auto shownTitle) {
        QList<std::optional<QString>> edited;
        QList<qsizetype> kept;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (pick_rules::matchesSearch(title(items.at(i)), search)) {
                kept << i;
                edited << items.at(i).lastEditedTime;
            }
        }
        // These are positions in "kept", not in "items", which is why the loop below asks for k.
        // If the search keeps items 1 and 3, a result of {0} marks item 1. When none of the kept
        // rows is recent, the first of them gets the mark, so it can move as the search changes.
        const QSet<qsizetype> recent = pick_rules::recentIndices(edited, at);
        for (qsizetype k = 0; k < kept.size(); ++k) {
            const auto& item = items.at(kept.at(k));
            const std::optional<QString> age =
                pick_rules::relativeTimeText(pick_rules::parseTimestamp(item.lastEditedTime), at);
            // The last field always holds a value here, so a Notion row that is not recent carries
            // "candidate". A missing, unreadable or future edit time gives the blank subtitle.
            rows << Row{item.id, icon, shownTitle(item),
                        age ? QStringLiteral("last edited %1").arg(*age) : QStringLiteral(" "), recent.contains(k)};
        }
    };
    switch (kind()) {
    case Kind::notionDatabase:
        notionRows(
            flow().notionDatabases(), QStringLiteral("board"), [](const NotionDatabaseItem& d) { return d.displayTitle; },
            [](const NotionDatabaseItem& d) { return d.displayTitle; });
        break;
    case Kind::notionPage:
        notionRows(
            flow().notionPages(), QStringLiteral("page"), [](const NotionPageItem& p) { return p.titleText; },
            [](const NotionPageItem& p) { return p.titleText.isEmpty() ? QStringLiteral("Untitled") : p.titleText; });
        break;
    case Kind::trello:
        // Boards and reminder lists carry no edit time here, so their badge stays empty and none
        // is drawn.
        for (const TrelloBoardItem& b : flow().trelloBoards())
            if (pick_rules::matchesSearch(b.name, search))
                rows << Row{b.id, QStringLiteral("board"), b.name, QStringLiteral(" "), std::nullopt};
        break;
    case Kind::reminders:
        for (const ReminderListItem& l : flow().remindersLists())
            if (pick_rules::matchesSearch(l.title, search))
                rows << Row{l.id, QStringLiteral("board"), l.title,
                            l.isDefault ? QStringLiteral("default list") : QStringLiteral(" "), std::nullopt};
        break;
    case Kind::obsidian:
        break;
    }
    return rows;
}

namespace {

// The pick list of one kind, as the flow keeps it.
template <typename T>
struct PickList {
    // Member pointers let one loader serve all four lists. Both must name the same list, as the
    // getter decides whether to load and the setter stores the answer.
    const QList<T>& (OnboardingFlow::*items)() const;
    void (OnboardingFlow::*setItems)(const QList<T>&);
};

// Loads one pick list for the source's run. The answer is the run's: stored only while
// that run still holds the source (the user may have left it while the list loaded, and
// connected another account since), and the failure shown only on the step that asked.
template <typename T>
QCoro::Task<void> loadPickList(QPointer<PickDatabaseStep> step, QPointer<OnboardingFlow> flow, OnboardingFlow::SourceKind source,
                               PickLoader<T> loader, PickList<T> list, std::function<void(std::exception_ptr)> failed)
{
    // The arguments are taken by value because the coroutine can outlive the step that started it,
    // and references would dangle. An empty list counts as not loaded, so "Try again" and a later
    // visit ask once more. Leaving here calls neither the setter nor "failed", so the page stays
    // as it is.
    if (!flow || !((*flow).*list.items)().isEmpty() || !loader.load || (loader.available && !loader.available()))
        co_return;
    // Taken before the wait: it has to stand for the run that asked, not the one in place when the
    // answer arrives.
    const SourceRun run = flow->runOf(source);
    flow->setLoadingList(source, true);
    // Declared outside the try block, so after a failure it is still an empty list and the lines
    // below serve both outcomes.
    QList<T> items;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<T>> task = loader.load();
        items = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // The flow may be gone or the run over after the wait. Neither the list nor the loading flag
    // is touched then, since both may belong to a newer run.
    if (!flow || !run.isCurrent())
        co_return;
    ((*flow).*list.setItems)(items);
    // Dropped only after the items are stored: a page built with no items and no loading flag
    // would show the empty message instead.
    flow->setLoadingList(source, false);
    // Called after a success too, with a null failure, which clears an earlier error and redraws
    // the page.
    if (step)
        failed(failure);
}

} // namespace

QCoro::Task<void> PickDatabaseStep::loadSourceItems()
{
    const std::optional<OnboardingFlow::SourceKind> source = flow().currentSource();
    if (!source || kind() == Kind::obsidian)
        co_return;
    // Numbers the loads of this step. If "Try again" starts load 2 while load 1 is still out, the
    // end of load 1 no longer changes the error shown.
    const quint64 generation = ++m_loadGeneration;
    QPointer<PickDatabaseStep> self(this);
    // The failure of this step's latest load shows on it.
    const auto failed = [self, generation](std::exception_ptr failure) {
        if (!self || self->m_loadGeneration != generation)
            return;
        // A null pointer means success and resets the error. The old error is not cleared when a
        // load starts; buildList() tests for loading first, so the spinner covers it meanwhile.
        self->m_loadError = failure ? std::optional(loadFailureText(failure, QStringLiteral("loading the pick list")))
                                    : std::nullopt;
        self->rebuild();
    };
    QPointer<OnboardingFlow> flow(&this->flow());
    // Each case hands over the loader and the accessors of its own list. Nothing after the
    // co_await touches this step, which may have been deleted while the list loaded.
    switch (kind()) {
    case Kind::obsidian:
        co_return;
    case Kind::reminders: {
        QCoro::Task<void> load = loadPickList<ReminderListItem>(self, flow, *source, m_services.reminderLists,
                                                {&OnboardingFlow::remindersLists, &OnboardingFlow::setRemindersLists}, failed);
        co_await std::move(load);
        co_return;
    }
    case Kind::notionDatabase: {
        QCoro::Task<void> load = loadPickList<NotionDatabaseItem>(self, flow, *source, m_services.notionDatabases,
                                                  {&OnboardingFlow::notionDatabases, &OnboardingFlow::setNotionDatabases}, failed);
        co_await std::move(load);
        co_return;
    }
    case Kind::notionPage: {
        QCoro::Task<void> load = loadPickList<NotionPageItem>(self, flow, *source, m_services.notionPageList,
                                              {&OnboardingFlow::notionPages, &OnboardingFlow::setNotionPages}, failed);
        co_await std::move(load);
        co_return;
    }
    case Kind::trello: {
        QCoro::Task<void> load = loadPickList<TrelloBoardItem>(self, flow, *source, m_services.trelloBoards,
                                               {&OnboardingFlow::trelloBoards, &OnboardingFlow::setTrelloBoards}, failed);
        co_await std::move(load);
        co_return;
    }
    }
}

// Keeps the flow's item index inside the ticked items before the flow moves on. With two items
// ticked, index 1 stays, while index 2, left from a longer selection, goes back to 0 and the state
// that went with it is reset.
void PickDatabaseStep::clampItemCursor(qsizetype selectedCount)
{
    if (flow().currentItemInSourceIndex() >= selectedCount) {
        flow().setCurrentItemInSourceIndex(0);
        flow().resetMarkDoingState();
    }
}

void PickDatabaseStep::saveSelectedPages()
{
    NotionPagesSources* pages = m_services.notionPages;
    if (!pages)
        return;
    // The run goes along with each page, tying what is written to the source run it was picked in.
    const SourceRun run = flow().runOf(OnboardingFlow::SourceKind::notionPage());
    // The ticks hold only ids, so the title is looked up in the loaded pages. An id that is not in
    // that list is skipped, and the break means one addPage() for each id. The set has no fixed
    // order, so neither have the calls.
    for (const QString& id : flow().selectedNotionPageIds()) {
        for (const NotionPageItem& page : flow().notionPages()) {
            if (page.id == id) {
                pages->addPage(run, id, page.titleText.isEmpty() ? QStringLiteral("Untitled") : page.titleText);
                break;
            }
        }
    }
}

void PickDatabaseStep::saveSourceSelection()
{
    // The button is disabled in this state, but the method is public and can be called without it.
    if (!canContinue())
        return;
    // The ticked items are saved here (or by the mapping steps); moving on, the flow takes
    // out what is no longer ticked (OnboardingFlow::settlePickStep).
    switch (kind()) {
    case Kind::reminders:
        // Written only with a config at hand and a run that still holds the source; the flow
        // advances in either case.
        if (const SourceRun run = flow().runOf(OnboardingFlow::SourceKind::reminders()); m_services.reminders && run.isCurrent()) {
            VdirRemindersConfig* config = m_services.reminders;
            // Picking lists also turns the source back on if the user had switched it off, but
            // only once chooseLists() has reported success. An empty set is passed on as it is.
            if (config->chooseLists(run, flow().selectedRemindersListIds(), {}) && config->isUserDisabled())
                config->setIsUserDisabled(run, false);
        }
        flow().advance();
        break;
    case Kind::notionDatabase:
        // Before advance(), so that the next step does not start from an index beyond the ticked
        // databases.
        clampItemCursor(flow().selectedNotionDatabaseIds().size());
        flow().advance();
        break;
    case Kind::trello:
        clampItemCursor(flow().selectedTrelloBoardIds().size());
        flow().advance();
        break;
    case Kind::notionPage:
        // Pages go straight on to the next source, so they are saved first, here.
        saveSelectedPages();
        flow().advanceToNextSource();
        break;
    case Kind::obsidian:
        flow().advanceToNextSource();
        break;
    }
}

QWidget* PickDatabaseStep::buildList(QWidget* parent)
{
    auto* list = new QWidget(parent);
    auto* column = new QVBoxLayout(list);
    // The search field brings its own space above the list, so the top margin is smaller when it
    // is shown.
    column->setContentsMargins(36, showsSearch() ? 12 : 18, 36, 18);
    column->setSpacing(8);
    const std::optional<OnboardingFlow::SourceKind> source = flow().currentSource();
    const bool loading = source && flow().isLoadingList(*source);
    // The number of items before the search, which separates "the source has none" from "none
    // match".
    qsizetype total = 0;
    switch (kind()) {
    case Kind::notionDatabase: total = flow().notionDatabases().size(); break;
    case Kind::notionPage: total = flow().notionPages().size(); break;
    case Kind::trello: total = flow().trelloBoards().size(); break;
    case Kind::reminders: total = flow().remindersLists().size(); break;
    case Kind::obsidian: break;
    }
    const QList<Row> rows = filteredRows();
    // The order of these cases matters. Loading comes before the error, so a retry shows the
    // spinner and not the old failure; the error comes before the empty message, so a failed load
    // is not taken for an empty workspace. Once there are items, neither loading nor an error
    // hides them.
    if (kind() == Kind::obsidian) {
        // nothing to pick
    } else if (loading && total == 0) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* spinner = new QProgressBar(list);
        // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedSize(16, 16);
        spinner->setTextVisible(false);
        row->addWidget(spinner);
        auto* label = wizard::text(QStringLiteral("Loading…"), Fonts::system(12), wizard::tertiaryText(), list);
        label->setObjectName(QStringLiteral("loading"));
        row->addWidget(label);
        row->addStretch(1);
        column->addSpacing(30);
        column->addLayout(row);
        column->addSpacing(30);
    } else if (total == 0 && m_loadError) {
        auto* heading = wizard::text(QStringLiteral("Couldn't load the list"), Fonts::system(13), wizard::secondaryText(), list);
        heading->setObjectName(QStringLiteral("loadErrorHeading"));
        column->addSpacing(30);
        column->addWidget(heading, 0, Qt::AlignHCenter);
        auto* message = wizard::text(*m_loadError, Fonts::system(11.5), wizard::tertiaryText(), list);
        message->setObjectName(QStringLiteral("loadError"));
        message->setAlignment(Qt::AlignHCenter);
        message->setMaxWidth(380);
        column->addWidget(message, 0, Qt::AlignHCenter);
        auto* again = new InkPillButton(QStringLiteral("Try again"), {}, list);
        again->setObjectName(QStringLiteral("tryAgain"));
        // The list is still empty here, so the check in loadPickList() lets the new load through.
        connect(again, &QAbstractButton::clicked, this, [this] { loadSourceItems(); });
        column->addWidget(again, 0, Qt::AlignHCenter);
        column->addSpacing(30);
    } else if (total == 0) {
        // Without a connection there is nothing to list, and nothing to go on with here.
        const std::optional<QString> source = notConnectedSource();
        // "source" is the service's name in this branch, hiding the flow's source above. Without a
        // name the service is connected and simply has no items, so the kind's own text is used.
        const QString heading = source ? QStringLiteral("%1 is not connected.").arg(*source)
                                       : QString::fromUtf8(kKindTexts[int(kind())].empty);
        const QString way = !source ? QStringLiteral("You can still keep going — type your tasks manually instead.")
                                    : notConnectedWayOn(m_services, kind() == Kind::trello, flow().isFirstLaunch());
        auto* message = wizard::text(heading, Fonts::system(13), wizard::secondaryText(), list);
        message->setObjectName(QStringLiteral("emptyMessage"));
        column->addSpacing(30);
        column->addWidget(message, 0, Qt::AlignHCenter);
        auto* hint = wizard::text(way, Fonts::system(11.5), wizard::tertiaryText(), list);
        hint->setObjectName(QStringLiteral("emptyHint"));
        hint->setAlignment(Qt::AlignHCenter);
        column->addWidget(hint, 0, Qt::AlignHCenter);
        column->addSpacing(30);
    } else if (rows.isEmpty()) {
        // Reached only with items loaded, so it is the search that left no rows.
        auto* none = wizard::text(QStringLiteral("No matches for \"%1\".").arg(searchText()), Fonts::system(12),
                                  wizard::tertiaryText(), list);
        none->setObjectName(QStringLiteral("noMatch"));
        column->addSpacing(24);
        column->addWidget(none, 0, Qt::AlignHCenter);
        column->addSpacing(24);
    } else {
        const QSet<QString> ticked = selection();
        for (const Row& r : rows) {
            auto* row = new PickRow(r.icon, r.title, r.subtitle, ticked.contains(r.id), r.looksRight, list);
            row->setProperty("itemId", r.id);
            // A copy for the click handler: "r" refers into "rows", which is gone when the user
            // clicks.
            const QString id = r.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
            column->addWidget(row);
        }
    }
    // Takes the spare height, so a short list stays at the top.
    column->addStretch(1);
    return list;
}

QWidget* PickDatabaseStep::build()
{
    // The primary button so far belongs to the page being replaced, so it is dropped until this
    // page has its own.
    setPrimary(nullptr);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const KindTexts& texts = kKindTexts[int(kind())];
    column->addLayout(wizard::heading(QString::fromUtf8(texts.title), QString::fromUtf8(texts.subtitle), page, 28, 4));

    if (showsSearch()) {
        // Painted, not styled: a style sheet would keep the wizard's light palette from the field.
        auto* field = new Surface(page);
        field->setObjectName(QStringLiteral("searchField"));
        field->setFill(Tone::of(wizard::paper()));
        field->setOutline(Tone::of(wizard::borderLine()), 1);
        field->setRadius(8);
        auto* row = new QHBoxLayout(field);
        row->setContentsMargins(11, 7, 11, 7);
        row->setSpacing(8);
        auto* magnifier = new SymbolIcon(SymbolIcon::Symbol::magnifyingGlass, QSizeF(11, 11), Tone::tertiaryText(), field);
        magnifier->setObjectName(QStringLiteral("searchMark"));
        row->addWidget(magnifier);
        // Moving the field here also takes it out of the previous page, which would delete it as a
        // child. Qt hides a widget whose parent changes, hence the show().
        m_search->setParent(field);
        m_search->show();
        row->addWidget(m_search, 1);
        auto* wrap = new QHBoxLayout;
        wrap->setContentsMargins(36, 14, 36, 0);
        wrap->addWidget(field);
        column->addLayout(wrap);
    } else {
        // Back to the step itself, so the field survives while no page shows it.
        m_search->setParent(this);
        m_search->hide();
    }

    QWidget* list = buildList(page);
    // Only on first launch does the list get a scroll area of its own here; otherwise it goes
    // straight into the page.
    if (flow().isFirstLaunch()) {
        // A tick rebuilds the list: it stays where the user scrolled to.
        QScrollArea* scroll = wizard::keptScroll(list, m_scrollValue, page);
        scroll->setObjectName(QStringLiteral("pickScroll"));
        column->addWidget(scroll, 1);
    } else {
        column->addWidget(list, 1);
    }

    auto* footer = wizard::footerRow();
    if (flow().isFirstLaunch()) {
        auto* skip = wizard::quietButton(QStringLiteral("Skip this source"), 12.5, page);
        skip->setObjectName(QStringLiteral("skipSource"));
        connect(skip, &QAbstractButton::clicked, this, [this] { flow().skipSource(); });
        footer->addWidget(skip);
    }
    footer->addStretch(1);
    // No counter while "Continue" is disabled, so "0 selected" does not appear. Reminders without
    // ticks do show one: "all lists".
    if (canContinue()) {
        auto* summary = wizard::text(selectionSummary(), Fonts::system(11.5), wizard::tertiaryText(), page);
        summary->setObjectName(QStringLiteral("summary"));
        footer->addWidget(summary, 0, Qt::AlignVCenter);
        footer->addSpacing(8);
    }
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    next->setDisabledOpacity(0.4);
    // Worked out when the page is built, so a tick takes effect on the button through a rebuild.
    next->setEnabled(canContinue());
    connect(next, &QAbstractButton::clicked, this, &PickDatabaseStep::saveSourceSelection);
    setPrimary(next);
    footer->addWidget(next);
    column->addLayout(footer);
    return page;
}

} // namespace velled
