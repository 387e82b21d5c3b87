/*
 * Builds the two reminders pages of the wizard: one where the user scopes the picker to a time
 * window, and one that counts what the picker would offer and confirms it. The second page lives
 * in a cycle: recount() clears the old numbers, rebuilds the page, asks the task source, and
 * rebuilds again when the answer lands. A generation number ties each answer to the count that
 * asked for it, so a late answer can't overwrite a newer one. registerRemindersSteps() offers both
 * pages to the step registry.
 */
#include "onboarding/RemindersSteps.h"


#include "core/TaskSource.h"
#include "onboarding/OnboardingServices.h"
#include "picker/PickerWidgets.h"
#include "setup/RemindersTimeWindowPicker.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QPointer>

namespace velled {

namespace reminders_steps {

QString completeMessage(std::optional<qint64> taskCount, std::optional<qint64> listCount)
{
    // recount() leaves both counts empty while it waits and after a failed query, so this neutral
    // line serves both cases.
    if (!taskCount || !listCount)
        return QStringLiteral("Velled is now reading your reminder lists.");
    // Zero is taken out before the wording below, which then only has to tell one from many: 1
    // gives "1 task", 5 gives "5 tasks".
    if (*taskCount == 0)
        return QStringLiteral("Velled is connected. New reminders you add will appear in your picker.");
    const QString tasks = *taskCount == 1 ? QStringLiteral("1 task") : QStringLiteral("%1 tasks").arg(*taskCount);
    const QString lists = *listCount == 1 ? QStringLiteral("1 list") : QStringLiteral("%1 lists").arg(*listCount);
    return QStringLiteral("Velled sees %1 across %2. They'll appear in your picker grouped by list.").arg(tasks, lists);
}

QString countKey(const VdirRemindersConfig& config)
{
    // The two-string arg() fills %1 and %2 together; the number then goes to the lowest marker
    // left, %3.
    return QStringLiteral("%1|%2|%3")
        .arg(VdirRemindersConfig::toString(config.timeMode()),
             config.includeUndated() ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(config.enabledListIds().size());
}

} // namespace reminders_steps

namespace {

// The steps' column: centred content between two stretches, the footer below.
QVBoxLayout* remindersCentredColumn(QWidget* page, QVBoxLayout*& content)
{
    // The layout is installed on the page here. What a caller adds to the returned column lands
    // below the second stretch, which is how the time-window step gets its footer to the bottom
    // edge.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    content = new QVBoxLayout;
    content->setContentsMargins(40, 0, 40, 0);
    content->setSpacing(22);
    column->addLayout(content);
    column->addStretch(1);
    return column;
}

TextBlock* remindersTitle(const QString& text, QWidget* parent)
{
    auto* title = wizard::text(text, Fonts::system(26, Fonts::Weight::Medium), wizard::ink(), parent);
    title->setObjectName(QStringLiteral("title"));
    title->setLetterSpacing(-0.45);
    title->setAlignment(Qt::AlignHCenter);
    return title;
}

} // namespace

// --- RemindersTimeWindowStep ----------------------------------------------------------

RemindersTimeWindowStep::RemindersTimeWindowStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services)
{
    setObjectName(QStringLiteral("remindersTimeWindowStep"));
    // Called here and not left to the base constructor, from which a virtual call would not yet
    // reach this class's build().
    rebuild();
}

void RemindersTimeWindowStep::proceed()
{
    if (flow().isFirstLaunch())
        flow().advanceToNextSource();
    else
        flow().advance();
}

QWidget* RemindersTimeWindowStep::build()
{
    auto* page = new QWidget(this);
    QVBoxLayout* content = nullptr;
    QVBoxLayout* column = remindersCentredColumn(page, content);
    content->addWidget(wizard::logoChipPair(BrandLogo::reminders, page), 0, Qt::AlignHCenter);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(remindersTitle(QStringLiteral("Which reminders should Velled show?"), page), 0, Qt::AlignHCenter);
    auto* sub = wizard::text(QStringLiteral("Scope the picker to a time window. You can change this later in Settings."),
                             Fonts::system(14.5), wizard::secondaryText(), page);
    sub->setAlignment(Qt::AlignHCenter);
    sub->setMaxWidth(420);
    sub->setLineSpacing(2);
    heading->addWidget(sub, 0, Qt::AlignHCenter);
    content->addLayout(heading);
    // Without reminders settings the page still appears, with its title and Continue but no
    // picker.
    if (VdirRemindersConfig* config = m_services.reminders) {
        // The run is read once, as the page is built, so the picker works for the run that held
        // the source at that moment.
        auto* picker = new RemindersTimeWindowPicker(*config, false, page,
                                                     flow().runOf(OnboardingFlow::SourceKind::reminders()));
        content->addLayout(centredAtMost(picker, 460));
    }
    auto* footer = wizard::footerRow();
    footer->addStretch(1);
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    connect(next, &QAbstractButton::clicked, this, &RemindersTimeWindowStep::proceed);
    setPrimary(next);
    footer->addWidget(next);
    column->addLayout(footer);
    return page;
}

// --- SourceCompleteStep ---------------------------------------------------------------

SourceCompleteStep::SourceCompleteStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services)
{
    setObjectName(QStringLiteral("sourceCompleteStep"));
    if (VdirRemindersConfig* config = m_services.reminders) {
        // One loop can connect all three because the signals share a signature; a signal with
        // other parameters would not fit this list. They match the three parts of countKey().
        for (auto signal : {&VdirRemindersConfig::timeModeChanged, &VdirRemindersConfig::includeUndatedChanged,
                            &VdirRemindersConfig::enabledListIdsChanged})
            connect(config, signal, this, &SourceCompleteStep::recount);
    }
    // The page is built before the count because recount() may return early, for another source,
    // without building anything.
    rebuild();
    recount();
}

void SourceCompleteStep::recount()
{
    const std::optional<OnboardingFlow::SourceKind> source = flow().currentSource();
    // Only a different current source stops the count; with no current source it goes on.
    if (source && source->kind != OnboardingFlow::SourceKind::Kind::reminders)
        return;
    const QString key = m_services.reminders ? reminders_steps::countKey(*m_services.reminders) : QString();
    // Several signals may report one change, so an unchanged key is not counted again. Without
    // reminders settings the key equals the initial m_countedKey; the generation test lets the
    // first count through all the same.
    if (key == m_countedKey && m_generation > 0)
        return;
    m_countedKey = key;
    // If count 2 starts while count 1 is still out, answer 1 finds m_generation at 2 and is
    // dropped.
    const quint64 generation = ++m_generation;
    m_taskCount.reset();
    m_listCount.reset();
    m_failed = false;
    rebuild();
    // The lambda captures nothing, since the closure is gone after this statement while the
    // coroutine may still be waiting. Its parameters are copied into the coroutine's frame and
    // stay valid. Dropping the task object does not stop the work.
    [[maybe_unused]] QCoro::Task<void> counting = [](QPointer<SourceCompleteStep> self, TaskSource* reminders, quint64 generation) -> QCoro::Task<void> {
        QList<TaskCandidate> found;
        bool failed = false;
        // No task source counts as zero tasks, not as a failure.
        if (reminders) {
            try {
                QCoro::Task<QList<TaskCandidate>> query = reminders->candidates(QString());
                found = co_await std::move(query);
            } catch (...) {
                failed = true;
            }
        }
        // The step may have been deleted or have started a newer count during the wait, so nothing
        // of it is touched before this check.
        if (!self || self->m_generation != generation)
            co_return;
        // Lists are counted by distinct parent: five candidates with parents A, A, B, none and A
        // give 5 tasks across 2 lists.
        QSet<QString> lists;
        for (const TaskCandidate& candidate : found)
            if (candidate.parentExternalId)
                lists.insert(*candidate.parentExternalId);
        self->m_failed = failed;
        if (!failed) {
            self->m_taskCount = found.size();
            self->m_listCount = lists.size();
        }
        self->rebuild();
    }(QPointer<SourceCompleteStep>(this), m_services.remindersSource, generation);
}

QWidget* SourceCompleteStep::build()
{
    auto* page = new QWidget(this);
    QVBoxLayout* content = nullptr;
    // The returned column is not needed: this page has no footer, and Done sits in the content.
    remindersCentredColumn(page, content);
    content->addWidget(wizard::logoChipPair(BrandLogo::reminders, page), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    // A failed count is not a confirmation: the neutral line stands alone.
    if (!m_failed) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        row->addWidget(new SymbolIcon(SymbolIcon::Symbol::checkCircle, QSizeF(24, 24), Tone::of(Palette::successGreen()), page));
        row->addWidget(remindersTitle(QStringLiteral("You're all set."), page));
        row->addStretch(1);
        texts->addLayout(row);
    }
    // The text is fixed when the page is built, so new counts show only after a rebuild().
    auto* line = wizard::text(message(), Fonts::system(14.5), wizard::secondaryText(), page);
    line->setObjectName(QStringLiteral("message"));
    line->setAlignment(Qt::AlignHCenter);
    line->setMaxWidth(400);
    line->setLineSpacing(2);
    texts->addWidget(line, 0, Qt::AlignHCenter);
    content->addLayout(texts);
    auto* done = wizard::mainButton(QStringLiteral("Done"), QString(), page);
    connect(done, &QAbstractButton::clicked, this, [this] { flow().advanceToNextSource(); });
    setPrimary(done);
    content->addWidget(done, 0, Qt::AlignHCenter);
    return page;
}

void registerRemindersSteps(StepRegistry& registry)
{
    using Step = OnboardingFlow::Step;
    // The step keeps a reference to the services, so they must outlive the page, not just this
    // call.
    registry.add(Step::pickTimeWindow, [](StepContext& c) { return new RemindersTimeWindowStep(c.flow, c.services); });
    registry.add(Step::sourceComplete, [](StepContext& c) { return new SourceCompleteStep(c.flow, c.services); });
}

} // namespace velled
