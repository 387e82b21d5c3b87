/*
 * Runs the onboarding step in which the user picks an open task or types one, and starts the first
 * Folvin from it. FirstTaskModel holds the state: it asks the sources for candidates, leaves them
 * in the OnboardingFlow, and keeps the pick, the typed text and the destination. Its setters and
 * loads end in changed(), on which FirstVellStep builds its whole page anew from the model,
 * keeping just the line edit. A click on the main button and Return in the field both end in
 * vellFirstTask(), which works once, sets the flow's title, starts or switches, and advances the
 * flow. The loads are coroutines that can outlast the step, so they check guarded pointers after
 * each wait.
 */
#include "onboarding/FirstTaskStep.h"

#include "core/TaskSource.h"
#include "onboarding/OnboardingServices.h"
#include "picker/PickerWidgets.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "store/FolvinStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <vector>

namespace velled {

namespace {

// One source's open tasks for the empty query; a failing source gives none.
QCoro::Task<QList<TaskCandidate>> firstTaskQuery(TaskSource* source)
{
    // The catch covers both the call and the awaited answer, so a source that throws adds an empty
    // list and the loop in loadFirstTaskCandidates() goes on to the next one.
    QList<TaskCandidate> found;
    try {
        QCoro::Task<QList<TaskCandidate>> query = source->candidates(QString());
        found = co_await std::move(query);
    } catch (...) {
        found.clear();
    }
    co_return found;
}

// The source's letter on its colour, 22 scaled to 0.78 in a 20 frame.
class FirstTaskBadge final : public QWidget {
public:
    FirstTaskBadge(FirstTaskModel::Badge badge, QWidget* parent) : QWidget(parent), m_badge(std::move(badge))
    {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // 22 * 0.78 is 17.16, so the square sits 1.42 from each edge of the 20 frame. The corner
        // radius (5) and the letter size (11) take the same factor and must change with it.
        const double side = 22 * 0.78;
        const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
        QPainterPath path;
        path.addRoundedRect(r, 5 * 0.78, 5 * 0.78);
        p.fillPath(path, m_badge.fill);
        p.setFont(Fonts::system(11 * 0.78, Fonts::Weight::Bold));
        p.setPen(m_badge.letterColor);
        p.drawText(r, Qt::AlignCenter, m_badge.letter);
    }

private:
    FirstTaskModel::Badge m_badge;
};

// Titles, contexts and headings of any length stay on one line and are cut with an ellipsis at the
// right, so a long task name does not make its row taller.
TextLine* firstTaskLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* line = new TextLine(text, font, Tone::of(color), parent);
    line->setMaxLines(1);
    line->setElideMode(Qt::ElideRight);
    return line;
}

} // namespace

// --- FirstTaskModel -------------------------------------------------------------------

FirstTaskModel::FirstTaskModel(OnboardingFlow& flow, OnboardingServices& services, QObject* parent)
    : QObject(parent), m_flow(&flow), m_services(services)
{
}

// The hash maps a key of source, origin and section to an index in the result, not to a pointer,
// because the list may move its elements as it grows. Candidates keyed a, b, a give two groups, a
// with two items and then b with one. A missing origin or section counts the same as an empty one,
// and a group's sectionRank is that of its first candidate.
QList<FirstTaskModel::CandidateGroup> FirstTaskModel::group(const QList<TaskCandidate>& candidates)
{
    QList<CandidateGroup> groups;
    QHash<QString, qsizetype> byKey;
    for (const TaskCandidate& candidate : candidates) {
        const QString key = candidate.sourceId + QLatin1Char('|') + candidate.originName.value_or(QString())
                            + QLatin1Char('|') + candidate.section.value_or(QString());
        auto it = byKey.constFind(key);
        if (it == byKey.constEnd()) {
            it = byKey.insert(key, groups.size());
            groups << CandidateGroup{candidate.sourceId, candidate.originName, candidate.section, candidate.sectionRank, {}};
        }
        groups[*it].items << candidate;
    }
    return groups;
}

// Both Notion ids share one badge. An id that matches none of the cases still gets a drawable
// badge, a grey-toned "?", so a new source shows up before it has a case here.
FirstTaskModel::Badge FirstTaskModel::sourceBadge(const QString& sourceId)
{
    if (sourceId == sourceids::notion || sourceId == sourceids::notionPage)
        return {QStringLiteral("N"), Palette::notionBrand(), Qt::white};
    if (sourceId == sourceids::trello)
        return {QStringLiteral("T"), Palette::trelloBrand(), Qt::white};
    if (sourceId == sourceids::reminders)
        return {QStringLiteral("R"), Palette::remindersBrand(), Qt::white};
    return {QStringLiteral("?"), wizard::paper(), wizard::secondaryText()};
}

// With 27 found and 20 shown the line says 7 more. Equal or smaller totals give nothing, so the
// number put in the text is at least 1.
std::optional<QString> FirstTaskModel::moreLine(qsizetype total, qsizetype shown)
{
    if (total <= shown)
        return std::nullopt;
    return QStringLiteral("%1 more in your sources — full list lives in the picker after onboarding. Or type your "
                          "own below.")
        .arg(total - shown);
}

// The two loads run one after the other, and the model may be destroyed during either wait. That
// is why members are reached through self after each co_await, and only once self was checked.
QCoro::Task<void> FirstTaskModel::appear()
{
    QPointer<FirstTaskModel> self(this);
    QCoro::Task<void> candidates = loadFirstTaskCandidates();
    co_await std::move(candidates);
    if (!self || !self->m_services.destinationChoices)
        co_return;
    QCoro::Task<DestinationChoices> request = self->m_services.destinationChoices();
    const DestinationChoices choices = co_await std::move(request);
    if (!self)
        co_return;
    self->m_destinations = choices.offered;
    // A destination the user chose meanwhile stays.
    if (!self->m_destinationChosen)
        self->m_destination = choices.preselected;
    // This is sent even when the preselected destination was not taken, since the offered list
    // alone decides whether the destination row shows.
    Q_EMIT self->changed();
}

// The flow keeps the candidates, so a step opened again finds them there and asks no source. The
// test is for an empty list, so a load that found nothing is repeated the next time.
QCoro::Task<void> FirstTaskModel::loadFirstTaskCandidates()
{
    if (!m_flow || !m_flow->firstVellCandidates().isEmpty())
        co_return;
    QPointer<FirstTaskModel> self(this);
    QPointer<OnboardingFlow> flow = m_flow;
    // A source put back or finished meanwhile changes what there is: this load is then
    // not taken.
    const quint64 load = flow->beginFirstVellCandidatesLoad();
    // Set and announced before the first wait, so the page can show its spinner while the sources
    // are being asked.
    m_loading = true;
    Q_EMIT changed();
    const QList<TaskSource*> sources = m_services.candidateSources ? m_services.candidateSources() : QList<TaskSource*>{};
    // All asked at once; the answers are put in the sources' order.
    std::vector<QCoro::Task<QList<TaskCandidate>>> queries;
    // A QCoro task starts running when it is created, not when it is awaited. Filling the vector
    // is therefore what puts all the questions at once; awaiting each call inside this loop would
    // ask the sources one by one.
    for (TaskSource* source : sources)
        queries.push_back(firstTaskQuery(source));
    QList<TaskCandidate> all;
    // The waits follow the order of the sources, so a quick second source still comes after a slow
    // first one, and the list doesn't depend on who answers first.
    for (QCoro::Task<QList<TaskCandidate>>& query : queries) {
        const QList<TaskCandidate> part = co_await std::move(query);
        all += part;
    }
    // The load is ended on the flow before the model is checked, so it is closed also when the
    // step went away during the queries. The flow has its own guarded pointer because either of
    // the two can go first.
    const bool current = flow && flow->endFirstVellCandidatesLoad(load);
    if (!self)
        co_return;
    self->m_loading = false;
    if (current) {
        // The total is taken before the cut, as moreLine() needs the full number. The cap works on
        // the joined list, so earlier sources win: with 18 and 9 found, m_total is 27 and the flow
        // gets all 18 of the first source and 2 of the second.
        self->m_total = all.size();
        if (all.size() > candidateCap)
            all = all.first(candidateCap);
        flow->setFirstVellCandidates(all);
    }
    Q_EMIT self->changed();
}

// The pick and the typed text exclude each other. The text has to go here because vellFirstTask()
// prefers it to a pick; the rebuild that follows then empties the field as well.
void FirstTaskModel::selectCandidate(const QString& id)
{
    m_selected = id;
    m_freeText.clear();
    Q_EMIT changed();
}

// Text that isn't empty drops the pick, and emptying the field does not bring it back. The test
// here is on the raw text while hasText() trims, so a single space drops the pick and leaves
// canVell() false.
void FirstTaskModel::setFreeText(const QString& text)
{
    if (text == m_freeText)
        return;
    m_freeText = text;
    if (!text.isEmpty())
        m_selected.reset();
    Q_EMIT changed();
}

// The flag is needed because the user can choose while appear() still waits for the destinations.
void FirstTaskModel::setSelectedDestination(const TaskDestination& destination)
{
    m_destination = destination;
    m_destinationChosen = true;
    Q_EMIT changed();
}

// A Folvin that is already running is switched away from, not started over. Without a store this
// does nothing, and the caller still advances the flow.
void FirstTaskModel::startOrSwitch(const QString& name, const std::optional<SourceReference>& ref)
{
    FolvinStore* store = m_services.store;
    if (!store)
        return;
    if (store->current())
        store->switchTo(name, ref);
    else
        store->start(name, ref);
}

// Typed text, trimmed, wins over a pick; with neither it returns false and changes nothing.
// m_started is set before the first call out, so a second click or a Return that arrives during
// those calls is turned away. The flow is held in a local guarded pointer, so the last step
// doesn't read a member after the task has been started.
bool FirstTaskModel::vellFirstTask()
{
    if (m_started || !m_flow)
        return false;
    QPointer<OnboardingFlow> flow = m_flow;
    const QString text = trimmedText();
    if (text.isEmpty()) {
        if (!m_selected)
            return false;
        // The pick is only an id and is looked up in the flow's present list. If that list was
        // replaced and no longer has it, the method returns false with m_started still unset, so
        // the user can pick again.
        const QList<TaskCandidate>& candidates = flow->firstVellCandidates();
        const auto it = std::find_if(candidates.cbegin(), candidates.cend(),
                                     [&](const TaskCandidate& c) { return c.id() == *m_selected; });
        if (it == candidates.cend())
            return false;
        // A copy, so that the title and reference used below don't depend on the flow's list
        // staying as it is.
        const TaskCandidate picked = *it;
        m_started = true;
        flow->setFirstVellTitle(picked.title);
        startOrSwitch(picked.title, picked.reference());
    } else {
        m_started = true;
        flow->setFirstVellTitle(text);
        // A local task has no source behind it and starts without a reference. Other destinations
        // go through the startNewTask service, which gets the untouched destination along with the
        // text.
        if (m_destination.isLocal()) {
            startOrSwitch(text, std::nullopt);
        } else if (m_services.startNewTask) {
            // The same test as in startOrSwitch(), made here because this path doesn't go through
            // it: true when a Folvin is running at the time of the call.
            const bool switching = m_services.store && m_services.store->current().has_value();
            m_services.startNewTask(text, m_destination, switching);
        }
    }
    if (flow)
        flow->advance();
    return true;
}

// --- FirstVellStep --------------------------------------------------------------------

FirstVellStep::FirstVellStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_model(new FirstTaskModel(flow, services, this))
{
    // The field is made once, before the first rebuild(), because build() moves it into each new
    // page. Making it anew with the page would lose the cursor and the undo history at each key
    // typed.
    setObjectName(QStringLiteral("firstVellStep"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("taskField"));
    m_field->setPlaceholderText(QStringLiteral("e.g. write the proposal"));
    m_field->setFrame(false);
    m_field->setFont(Fonts::system(14));
    m_field->hide();
    // textEdited comes only from the user's typing, so the setText() in buildTypedTask() is not
    // reported back to the model.
    connect(m_field, &QLineEdit::textEdited, m_model, &FirstTaskModel::setFreeText);
    // The field takes its Return itself: a line edit passes the key on to the window,
    // which would press the next step's main button with it.
    m_field->installEventFilter(this);
    // The rebuild hides the field and gives it a new parent, which takes the keyboard focus away.
    // The focus is therefore noted first and put back, so that typing goes on across the rebuild
    // each key causes.
    connect(m_model, &FirstTaskModel::changed, this, [this] {
        const bool focused = m_field && m_field->hasFocus();
        rebuild();
        if (focused)
            m_field->setFocus();
    });
    rebuild();
    // The task is not awaited and its handle is dropped; the coroutine runs on without it. It
    // comes after the first rebuild() because it can send changed() before this constructor ends.
    [[maybe_unused]] QCoro::Task<void> appearing = m_model->appear();
}

// Return and Enter are swallowed also when there is nothing to start. A key held down is swallowed
// without acting, so only a fresh press starts the task.
bool FirstVellStep::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat())
                m_model->vellFirstTask();
            return true;
        }
    }
    return WizardStep::eventFilter(watched, event);
}

// There are three outcomes: a spinner while loading with nothing to show, null when there are no
// candidates, else the grouped list. On null build() leaves the block out and the page offers
// typing alone.
QWidget* FirstVellStep::buildCandidates(QWidget* parent)
{
    const QList<TaskCandidate>& candidates = flow().firstVellCandidates();
    if (m_model->isLoading() && candidates.isEmpty())
        return wizard::spinnerRow(QStringLiteral("Looking at your tasks…"), 80, parent);
    if (candidates.isEmpty())
        return nullptr;
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* list = new QWidget(area);
    auto* groups = new QVBoxLayout(list);
    groups->setContentsMargins(0, 0, 0, 4);
    groups->setSpacing(14);
    for (const FirstTaskModel::CandidateGroup& g : FirstTaskModel::group(candidates)) {
        auto* groupColumn = new QVBoxLayout;
        groupColumn->setSpacing(5);
        auto* heading = new QHBoxLayout;
        heading->setContentsMargins(2, 0, 0, 1);
        heading->setSpacing(8);
        heading->addWidget(new FirstTaskBadge(FirstTaskModel::sourceBadge(g.sourceId), list));
        // An origin that is present but empty counts as none. The dot goes between origin and
        // section only when both are shown, so a heading with just a section doesn't start with
        // one.
        const bool hasOrigin = g.origin && !g.origin->isEmpty();
        if (hasOrigin) {
            auto* origin = firstTaskLine(*g.origin, Fonts::system(11.5, Fonts::Weight::Semibold), wizard::ink2(), list);
            origin->setObjectName(QStringLiteral("groupOrigin"));
            heading->addWidget(origin);
        }
        if (g.section && !g.section->isEmpty()) {
            if (hasOrigin)
                heading->addWidget(firstTaskLine(QStringLiteral("·"), Fonts::system(11), wizard::tertiaryText(), list));
            auto* section = firstTaskLine(g.section->toUpper(),
                                          Fonts::system(9.5, Fonts::Weight::Semibold, Fonts::Design::Monospaced),
                                          Palette::amberDeep(), list);
            section->setObjectName(QStringLiteral("groupSection"));
            heading->addWidget(section);
        }
        heading->addStretch(1);
        groupColumn->addLayout(heading);
        for (const TaskCandidate& candidate : g.items) {
            // The id is copied into the click handler, as the groups made for this loop are gone
            // by the time the user clicks. With no pick the comparison below is false, so no card
            // is marked.
            const QString id = candidate.id();
            const bool selected = m_model->selectedCandidateId() == id;
            auto* card = new AmberEdgedRow(list);
            card->setObjectName(QStringLiteral("candidateRow"));
            card->setProperty("candidateId", id);
            card->setSelected(selected);
            card->setFills(QColor::fromRgbF(0.992f, 0.969f, 0.91f), Qt::white);
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(14, 9, 14, 9);
            row->setSpacing(10);
            row->addWidget(firstTaskLine(candidate.title,
                                         Fonts::system(13.5, selected ? Fonts::Weight::Medium : Fonts::Weight::Regular),
                                         wizard::ink(), card),
                           1);
            if (candidate.context && !candidate.context->isEmpty())
                row->addWidget(firstTaskLine(*candidate.context,
                                             Fonts::system(10.5, Fonts::Weight::Regular, Fonts::Design::Monospaced),
                                             wizard::tertiaryText(), card));
            row->addSpacing(6);
            card->adoptChildren();
            connect(card, &QAbstractButton::clicked, m_model, [this, id] { m_model->selectCandidate(id); });
            auto* indent = new QHBoxLayout;
            indent->setContentsMargins(22, 0, 0, 0);
            indent->addWidget(card);
            groupColumn->addLayout(indent);
        }
        groups->addLayout(groupColumn);
    }
    // Rows that need 140 give a list 140 tall; rows that need 500 give 260 and a scroll bar.
    constexpr int maxListHeight = 260;
    // m_scrollValue belongs to the step, not to the list, so it outlasts the list that is thrown
    // away at each change, such as a click on a card.
    QScrollArea* scroll = wizard::scrollingList(list, maxListHeight, m_scrollValue, area);
    scroll->setObjectName(QStringLiteral("candidateScroll"));
    // Exactly as tall as the rows, up to the cap: left to itself the scroll area is at
    // least as tall as its scroll bar's arrows, taller than one row. The bar shows only
    // when the rows don't fit.
    scroll->setFixedHeight(std::min(maxListHeight, list->sizeHint().height()));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(scroll);
    if (const std::optional<QString> more = FirstTaskModel::moreLine(m_model->totalCandidatesAvailable(), candidates.size())) {
        auto* line = wizard::text(*more, Fonts::system(11), wizard::tertiaryText(), area);
        line->setObjectName(QStringLiteral("moreLine"));
        line->setLineSpacing(2);
        auto* inset = new QHBoxLayout;
        inset->setContentsMargins(4, 0, 4, 0);
        inset->addWidget(line);
        column->addLayout(inset);
    }
    return area;
}

// hasText() drives the look of the whole block: a heavier amber outline, the Return hint and, with
// more than one destination, the "Saving to" row. Blanks alone leave it in its resting state.
QWidget* FirstVellStep::buildTypedTask(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont label = Fonts::system(9.5, Fonts::Weight::Semibold, Fonts::Design::Monospaced);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    column->addWidget(wizard::text(QStringLiteral("OR TYPE ONE"), label, wizard::tertiaryText(), area));

    const bool hasText = m_model->hasText();
    auto* box = new Surface(area);
    box->setObjectName(QStringLiteral("fieldBox"));
    box->setFill(Tone::of(Qt::white));
    box->setOutline(Tone::of(hasText ? Palette::amberDeep() : wizard::borderLine()), hasText ? 1.8 : 1.2);
    box->setRadius(9);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(0);
    m_field->setParent(box);
    // While the user types the two texts are equal and the field is left alone; setText() would
    // send the cursor to the end. They differ after a candidate was picked, which clears the
    // model's text.
    if (m_field->text() != m_model->freeText())
        m_field->setText(m_model->freeText());
    // Giving a widget a new parent hides it, so it has to be shown again each time.
    m_field->show();
    row->addWidget(m_field, 1);
    if (hasText) {
        auto* hint = new TagLabel(QStringLiteral("⏎"), Fonts::system(10, Fonts::Weight::Regular, Fonts::Design::Monospaced),
                                  wizard::tertiaryText(), wizard::paper(), QMarginsF(6, 2, 6, 2), 4, box);
        hint->setObjectName(QStringLiteral("returnHint"));
        row->addWidget(hint);
    }
    column->addWidget(box);

    if (m_model->showsDestinations()) {
        auto* destinations = new QHBoxLayout;
        destinations->setContentsMargins(0, 4, 0, 0);
        destinations->setSpacing(6);
        destinations->addWidget(wizard::text(QStringLiteral("Saving to:"), Fonts::system(11), wizard::tertiaryText(), area));
        // A borderless face of the chosen destination and one chevron; the list opens below it.
        auto* menuButton = new PlainButton(area);
        menuButton->setObjectName(QStringLiteral("destinationMenu"));
        auto* face = new QHBoxLayout(menuButton);
        face->setContentsMargins(0, 0, 0, 0);
        face->setSpacing(4);
        auto* chosen = new TextLine(m_model->selectedDestination().displayLabel(), Fonts::system(11, Fonts::Weight::Medium),
                                    Tone::of(wizard::secondaryText()), menuButton);
        chosen->setObjectName(QStringLiteral("destinationLabel"));
        face->addWidget(chosen);
        face->addWidget(new SymbolIcon(SymbolIcon::Symbol::chevronDown, QSizeF(8, 8), Tone::of(wizard::tertiaryText()),
                                       menuButton));
        menuButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(menuButton, &QAbstractButton::clicked, this, [this, menuButton] {
            // popup() returns at once, so the menu must live on the heap; it deletes itself when
            // closed. As a child of the button it also goes when the button does.
            auto* menu = new QMenu(menuButton);
            menu->setObjectName(QStringLiteral("destinationList"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const TaskDestination& destination : m_model->availableDestinations()) {
                // Names from the sources: an "&" is a character here, not a mnemonic.
                QAction* action = menu->addAction(destination.displayLabel().replace(QLatin1Char('&'), QStringLiteral("&&")));
                // The destination is captured by value, since the model can replace its list while
                // the menu is open.
                connect(action, &QAction::triggered, m_model,
                        [this, destination] { m_model->setSelectedDestination(destination); });
            }
            menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        });
        destinations->addWidget(menuButton);
        destinations->addStretch(1);
        column->addLayout(destinations);
    }
    return area;
}

QWidget* FirstVellStep::build()
{
    // The main button of the previous page is let go before a new one exists, and the field is
    // taken back to the step so that it is not a child of the page being replaced and cannot be
    // deleted with it.
    setPrimary(nullptr);
    m_field->setParent(this);
    m_field->hide();
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(wizard::heading(QStringLiteral("Let's start: What are you working on right now?"),
                                      QStringLiteral("Pick one. This becomes your first velled task."), page, 28, 6));
    if (QWidget* candidates = buildCandidates(page)) {
        auto* wrap = new QHBoxLayout;
        wrap->setContentsMargins(36, 18, 36, 0);
        wrap->addWidget(candidates);
        column->addLayout(wrap);
    }
    auto* typed = new QHBoxLayout;
    typed->setContentsMargins(36, 12, 36, 0);
    typed->addWidget(buildTypedTask(page));
    column->addLayout(typed);
    column->addStretch(1);
    column->addSpacing(12);

    auto* footer = wizard::footerRow();
    footer->addStretch(1);
    auto* vell = wizard::mainButton(QStringLiteral("Vell your task"), QStringLiteral("↵"), page);
    vell->setDisabledOpacity(0.4);
    // The button is made anew with each page, so its state is right only because each change of
    // the text or the pick leads to a rebuild. vellFirstTask() makes its own checks, as Return in
    // the field doesn't pass through this button.
    vell->setEnabled(m_model->canVell());
    connect(vell, &QAbstractButton::clicked, m_model, &FirstTaskModel::vellFirstTask);
    setPrimary(vell);
    footer->addWidget(vell);
    column->addLayout(footer);
    return page;
}

void registerFirstTaskStep(StepRegistry& registry)
{
    // The model keeps the services by reference, so they have to outlive the step made here.
    registry.add(OnboardingFlow::Step::firstVell, [](StepContext& c) { return new FirstVellStep(c.flow, c.services); });
}

} // namespace velled
