/*
 * Gives each kind of task destination a storage key, a label for display and a hash, by visiting
 * the variant it holds. storageKey() writes the ids behind a prefix for the kind, and
 * parseDestinationKey() recovers the kind and the remaining text from it. Names go into the label
 * and the hash but not into the key, so they cannot be recovered from a key.
 */
#include "core/TaskDestination.h"

#include <QHashFunctions>

namespace velled {

namespace {

const QString kLocal = QStringLiteral("local");
const QString kNotion = QStringLiteral("notion:");
const QString kNotionPage = QStringLiteral("notion-page:");
const QString kReminders = QStringLiteral("reminders:");
const QString kTrello = QStringLiteral("trello:");
const QString kObsidianDaily = QStringLiteral("obsidian-daily");
const QString kSeparator = QStringLiteral(" \u00B7 ");

// Merges several lambdas into one visitor by inheriting their call operators. With no catch-all
// lambda among them, a new alternative in the variant fails to compile until each visit handles
// it.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Clang before 17 deduces no aggregate's arguments without it.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

QString TaskDestination::storageKey() const
{
    return std::visit(Overloaded{
                          [](const Local&) { return kLocal; },
                          [](const Notion& d) { return kNotion + d.databaseId; },
                          [](const NotionPage& d) { return kNotionPage + d.pageId; },
                          [](const Reminders& d) { return kReminders + d.listIdentifier; },
                          [](const Trello& d) { return kTrello + d.boardId + u'|' + d.listId; },
                          [](const ObsidianDaily&) { return kObsidianDaily; },
                      },
                      value);
}

QString TaskDestination::displayLabel() const
{
    return std::visit(
        Overloaded{
            [](const Local&) { return QStringLiteral("Local"); },
            [](const Notion& d) { return QStringLiteral("Notion") + kSeparator + d.databaseName; },
            [](const NotionPage& d) { return QStringLiteral("Notion page") + kSeparator + d.pageTitle; },
            [](const Reminders& d) { return QStringLiteral("Reminders") + kSeparator + d.listTitle; },
            [](const Trello& d) {
                // Board "Work" and list "Today" read "Trello · Work / Today".
                return QStringLiteral("Trello") + kSeparator + d.boardName + QStringLiteral(" / ") + d.listName;
            },
            [](const ObsidianDaily& d) {
                return QStringLiteral("Obsidian") + kSeparator + d.vaultName + QStringLiteral(" (today)");
            },
        },
        value);
}

size_t qHash(const TaskDestination& destination, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // The kind goes in first, so equal ids under different kinds still feed different input to the
    // hash; for Local it is the whole input.
    seed = combine(seed, int(destination.kind()));
    std::visit(Overloaded{
                   [](const TaskDestination::Local&) {},
                   [&](const TaskDestination::Notion& d) {
                       seed = combine(seed, d.databaseId);
                       // Names count here, unlike in storageKey(): after a rename the key is
                       // unchanged while the hash input differs.
                       seed = combine(seed, d.databaseName);
                   },
                   [&](const TaskDestination::NotionPage& d) {
                       seed = combine(seed, d.pageId);
                       seed = combine(seed, d.pageTitle);
                   },
                   [&](const TaskDestination::Reminders& d) {
                       seed = combine(seed, d.listIdentifier);
                       seed = combine(seed, d.listTitle);
                   },
                   [&](const TaskDestination::Trello& d) {
                       seed = combine(seed, d.boardId);
                       seed = combine(seed, d.boardName);
                       seed = combine(seed, d.listId);
                       seed = combine(seed, d.listName);
                   },
                   [&](const TaskDestination::ObsidianDaily& d) { seed = combine(seed, d.vaultName); },
               },
               destination.value);
    return seed;
}

std::optional<DestinationKey> parseDestinationKey(const QString& key)
{
    using Kind = TaskDestination::Kind;
    if (key == kLocal)
        return DestinationKey{Kind::local, {}};
    // The order of the rows does not matter, because the colon belongs to the prefix and
    // "notion-page:x" therefore does not start with "notion:". Pointers spare copying the strings.
    const std::pair<const QString*, Kind> prefixed[] = {
        {&kNotionPage, Kind::notionPage},
        {&kNotion, Kind::notion},
        {&kReminders, Kind::reminders},
        {&kTrello, Kind::trello},
    };
    for (const auto& [prefix, kind] : prefixed) {
        if (key.startsWith(*prefix))
            return DestinationKey{kind, key.mid(prefix->size())};
    }
    if (key == kObsidianDaily)
        return DestinationKey{Kind::obsidianDaily, {}};
    // Matching is case-sensitive, and the keys without ids must match whole, so "Local" or
    // "obsidian-daily:x" ends here.
    return std::nullopt;
}

} // namespace velled
