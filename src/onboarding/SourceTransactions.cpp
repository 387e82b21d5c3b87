/*
 * Keeps one settings run per source for the length of a wizard run and decides what becomes of its
 * saves. A source is opened once, then either finished, which keeps its values, or put back, which
 * drops it from the table so that a later open() starts afresh. Each change of the finished or
 * shown state is passed on through markKept(), so the settings know what should survive a sudden
 * death of the program. After end() nothing can be opened or put back.
 */
#include "onboarding/SourceTransactions.h"

#include "files/Defaults.h"
#include "onboarding/OnboardingServices.h"
#include "sources/SourceKeys.h"

#include <utility>

namespace velled {

namespace {

using Kind = OnboardingSourceKind::Kind;

// The source's row name in the sources' key table.
SourceKey::Source tableSource(Kind kind)
{
    switch (kind) {
    case Kind::notionDatabase: return SourceKey::Source::notionDatabases;
    case Kind::notionPage: return SourceKey::Source::notionPages;
    case Kind::trello: return SourceKey::Source::trello;
    case Kind::reminders: return SourceKey::Source::reminders;
    case Kind::obsidian: break;
    }
    return SourceKey::Source::obsidian;
}

QString sourceName(Kind kind)
{
    switch (kind) {
    case Kind::notionDatabase: return QStringLiteral("Notion databases");
    case Kind::notionPage: return QStringLiteral("Notion pages");
    case Kind::trello: return QStringLiteral("Trello");
    case Kind::reminders: return QStringLiteral("Reminders");
    case Kind::obsidian: return QStringLiteral("Obsidian");
    }
    return {};
}

} // namespace

SourceTransactions::SourceTransactions(SourceSettings& settings, QString writer)
    : m_settings(&settings), m_writer(std::move(writer))
{
}

SourceTransactions::~SourceTransactions() { end(); }

std::unique_ptr<SourceTransactions> SourceTransactions::of(const OnboardingServices& services, const QString& writer)
{
    if (!services.settings)
        return nullptr;
    return std::make_unique<SourceTransactions>(*services.settings, writer);
}

const QList<OnboardingSourceKind>& SourceTransactions::allSources()
{
    // held() walks this list, which gives it a fixed order that the hash of held sources could
    // not.
    static const QList<SourceKind> all{SourceKind::notionDatabase(), SourceKind::notionPage(), SourceKind::trello(),
                                       SourceKind::reminders(), SourceKind::obsidian()};
    return all;
}

QStringList SourceTransactions::keysOf(SourceKind source) { return source_keys::of(tableSource(source.kind)); }

void SourceTransactions::open(SourceKind source)
{
    // A source already held keeps its run, so going back to an earlier step doesn't lose track of
    // what was saved before.
    if (m_ended || !m_settings || holds(source))
        return;
    m_held.insert(int(source.kind), Held{m_settings->beginRun(m_writer + QStringLiteral(": ") + sourceName(source.kind))});
}

void SourceTransactions::finish(SourceKind source)
{
    const auto it = m_held.find(int(source.kind));
    if (it != m_held.end())
        it->finished = true;
    markKept();
}

void SourceTransactions::show(std::optional<SourceKind> shown)
{
    m_shown = shown;
    markKept();
}

void SourceTransactions::markKept()
{
    if (m_ended || !m_settings)
        return;
    // With Trello and Reminders both finished and Reminders on screen, Trello is marked as kept
    // and Reminders is not; once no source is shown, both are kept.
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        m_settings->keepIfKilled(it->run, it->finished && (!m_shown || int(m_shown->kind) != it.key()));
}

bool SourceTransactions::putBack(SourceKind source)
{
    const auto it = m_held.find(int(source.kind));
    if (it == m_held.end() || m_ended)
        return false;
    // Copied out first because erasing the entry destroys it. The entry goes before the settings
    // change, so code reacting to that change already sees the source as not held.
    const SourceRun run = it->run;
    m_held.erase(it);
    if (m_settings)
        m_settings->putBack(run);
    return true;
}

bool SourceTransactions::isFinished(SourceKind source) const
{
    const auto it = m_held.constFind(int(source.kind));
    return it != m_held.cend() && it->finished;
}

QList<OnboardingSourceKind> SourceTransactions::held() const
{
    QList<SourceKind> out;
    for (const SourceKind& source : allSources())
        if (holds(source))
            out << source;
    return out;
}

void SourceTransactions::leavePickStep(SourceKind source, const PickStepLeft& step)
{
    const QString key = source_keys::itemsOf(tableSource(source.kind));
    if (key.isEmpty() || !m_settings)
        return;
    const SourceRun held = run(source);
    // Of the items shown, those the user unticked after the step showed them ticked; all
    // unticked ones where this run switched on a source the user had switched off.
    QSet<QString> takeOut = step.shownTicked;
    const QString offSwitch = source_keys::offSwitchOf(tableSource(source.kind));
    if (!offSwitch.isEmpty()) {
        // The switch was on before the run and is off now: this run turned the source back on.
        // With {A, B, C} shown and {A, B} shown ticked, takeOut then grows from {A, B} to all
        // three.
        const std::optional<QVariant> before = m_settings->valueBefore(held, offSwitch);
        if (before && before->toBool() && !m_settings->defaults().boolValue(offSwitch, false))
            takeOut.unite(step.shown);
    }
    // An item shown ticked on an earlier visit but absent now must not be removed. takeOut may
    // still hold ticked items, which is why the ticked set is passed beside it.
    takeOut.intersect(step.shown);
    m_settings->keepOnlyTicked(held, key, step.ticked, takeOut);
}

SourceRun SourceTransactions::run(SourceKind source) const { return m_held.value(int(source.kind)).run; }

void SourceTransactions::end()
{
    // The flag is set before the runs end, and a second call, such as the destructor's after an
    // explicit end(), does nothing.
    if (std::exchange(m_ended, true) || !m_settings)
        return;
    for (const Held& held : std::as_const(m_held))
        m_settings->end(held.run);
}

} // namespace velled
