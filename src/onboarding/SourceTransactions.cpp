#include "onboarding/SourceTransactions.h"

#include "onboarding/OnboardingServices.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"

#include <utility>

namespace velled {

namespace {

using Kind = OnboardingSourceKind::Kind;

// The key that holds the items a pick step saves (databases, pages, boards, lists); empty
// for a source without items.
QString itemsKeyOf(Kind kind)
{
    switch (kind) {
    case Kind::notionDatabase: return NotionTodoSources::storageKey;
    case Kind::notionPage: return NotionPagesSources::storageKey;
    case Kind::trello: return TrelloBoardSources::storageKey;
    case Kind::reminders: return VdirRemindersConfig::enabledListIdsKey;
    case Kind::obsidian: break;
    }
    return {};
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
    static const QList<SourceKind> all{SourceKind::notionDatabase(), SourceKind::notionPage(), SourceKind::trello(),
                                       SourceKind::reminders(), SourceKind::obsidian()};
    return all;
}

QStringList SourceTransactions::keysOf(SourceKind source)
{
    switch (source.kind) {
    case Kind::notionDatabase: return NotionTodoSources::ownedKeys();
    case Kind::notionPage: return NotionPagesSources::ownedKeys();
    case Kind::trello: return TrelloBoardSources::ownedKeys();
    case Kind::reminders: return VdirRemindersConfig::ownedKeys();
    case Kind::obsidian: return ObsidianVaultStore::ownedKeys() + ObsidianModeConfig::ownedKeys();
    }
    return {};
}

void SourceTransactions::open(SourceKind source)
{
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
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        m_settings->keepIfKilled(it->run, it->finished && (!m_shown || int(m_shown->kind) != it.key()));
}

bool SourceTransactions::putBack(SourceKind source)
{
    const auto it = m_held.find(int(source.kind));
    if (it == m_held.end() || m_ended)
        return false;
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

void SourceTransactions::keepOnlyTicked(SourceKind source, const QSet<QString>& ticked)
{
    const QString key = itemsKeyOf(source.kind);
    if (!key.isEmpty() && m_settings)
        m_settings->keepOnlyTicked(run(source), key, ticked);
}

SourceRun SourceTransactions::run(SourceKind source) const { return m_held.value(int(source.kind)).run; }

void SourceTransactions::end()
{
    if (std::exchange(m_ended, true) || !m_settings)
        return;
    for (const Held& held : std::as_const(m_held))
        m_settings->end(held.run);
}

} // namespace velled
