/*
 * Keeps the database mappings in memory as a copy of one stored JSON object keyed by database id,
 * and proposes mappings from status names. Edits are written through m_stored, and a successful
 * write makes reload() rebuild the map, as does a change followed through the settings. encode()
 * and load() are the two halves of the stored format and must change together. classifyStatuses()
 * touches no stored state: it works only from the names it is given and the word lists here.
 */
#include "sources/notion/NotionTodoSources.h"

#include "files/Log.h"
#include "sources/SourceSettings.h"

#include <QJsonDocument>
#include <QStringView>

#include <array>
#include <utility>

namespace velled {

namespace {

const QString kDatabaseId = QStringLiteral("databaseId");
const QString kDatabaseName = QStringLiteral("databaseName");
const QString kStatusPropertyName = QStringLiteral("statusPropertyName");
const QString kNextStatuses = QStringLiteral("nextStatuses");
const QString kWorkingStatus = QStringLiteral("workingStatus");
const QString kDoneStatus = QStringLiteral("doneStatus");
const QString kOwnerPropertyName = QStringLiteral("ownerPropertyName");
const QString kOwnerOnly = QStringLiteral("ownerOnly");
const QString kTitlePropertyName = QStringLiteral("titlePropertyName");
const QString kStatusKind = QStringLiteral("statusKind");

// Unset optional fields are left out of the object, so load() reads them back as unset and not as
// empty strings.
QJsonObject encode(const NotionTodoSources::SourceConfig& config)
{
    QJsonObject object{
        {kDatabaseId, config.databaseId},
        {kDatabaseName, config.databaseName},
        {kStatusPropertyName, config.statusPropertyName},
        {kNextStatuses, QJsonArray::fromStringList(config.nextStatuses)},
        {kOwnerOnly, config.ownerOnly},
        {kStatusKind, NotionTodoSources::toString(config.statusKind)},
    };
    if (config.workingStatus)
        object.insert(kWorkingStatus, *config.workingStatus);
    if (config.doneStatus)
        object.insert(kDoneStatus, *config.doneStatus);
    if (config.ownerPropertyName)
        object.insert(kOwnerPropertyName, *config.ownerPropertyName);
    if (config.titlePropertyName)
        object.insert(kTitlePropertyName, *config.titlePropertyName);
    return object;
}

// Whole words and phrases of the lower-cased name: the keyword must not sit inside a
// longer word ("undone" is not "done", "renewed" is not "new").
bool isWordChar(QStringView text, qsizetype index, bool before)
{
    // A position outside the name is its start or end and counts as a word break, so a name that
    // is just "done" matches.
    if (index < 0 || index >= text.size())
        return false;
    char32_t code = text[index].unicode();
    // A character beyond the basic plane takes two UTF-16 units. Looking back, `index` is on its
    // second unit, and looking forward on its first, so the pair is joined before the letter test;
    // a single half would not count as a letter.
    if (before && text[index].isLowSurrogate() && index > 0 && text[index - 1].isHighSurrogate())
        code = QChar::surrogateToUcs4(text[index - 1], text[index]);
    else if (!before && text[index].isHighSurrogate() && index + 1 < text.size()
             && text[index + 1].isLowSurrogate())
        code = QChar::surrogateToUcs4(text[index], text[index + 1]);
    return QChar::isLetterOrNumber(code);
}

bool containsWord(QStringView lowerName, QStringView keyword)
{
    // A rejected hit does not end the search. In "undone, done" the hit at 2 follows a letter and
    // is passed over, and the one at 8 matches.
    for (qsizetype at = lowerName.indexOf(keyword); at >= 0; at = lowerName.indexOf(keyword, at + 1)) {
        if (!isWordChar(lowerName, at - 1, true) && !isWordChar(lowerName, at + keyword.size(), false))
            return true;
    }
    return false;
}

template <std::size_t N>
bool matchesAny(QStringView lowerName, const std::array<QStringView, N>& keywords)
{
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](QStringView keyword) { return containsWord(lowerName, keyword); });
}

// Keywords must be lower case, because names are lower-cased before they are compared. The array
// size has to follow the list: a size too large would leave empty keywords at the end.
constexpr std::array<QStringView, 7> kDoneWords{
    u"done", u"complete", u"completed", u"closed", u"finished", u"shipped", u"archived"};
constexpr std::array<QStringView, 8> kWorkingWords{
    u"progress", u"doing", u"working", u"active", u"current", u"in progress", u"started", u"wip"};
// Matching is literal, so each spelling of "to do" needs its own entry. Hyphens and underscores
// are neither letters nor numbers and therefore act as word breaks.
constexpr std::array<QStringView, 13> kNextWords{
    u"next", u"todo", u"to-do", u"to do", u"to_do", u"backlog", u"queued",
    u"queue", u"planned", u"this week", u"open", u"not started", u"new"};

// Next phrases that hold a working word ("not started"): a name matching one of them
// names work that has not begun, so it is never the working status.
bool matchesNextPhraseWithWorkingWord(QStringView lowerName)
{
    // The phrases are picked by testing the two lists against each other. At present only "not
    // started" qualifies, through "started"; a phrase added later is covered without a change
    // here.
    for (QStringView phrase : kNextWords) {
        if (matchesAny(phrase, kWorkingWords) && containsWord(lowerName, phrase))
            return true;
    }
    return false;
}

} // namespace

QStringList NotionTodoSources::SourceConfig::activeStatuses() const
{
    QStringList out;
    if (workingStatus && !workingStatus->isEmpty())
        out.append(*workingStatus);
    for (const QString& status : nextStatuses) {
        if (!out.contains(status))
            out.append(status);
    }
    return out;
}

// These words are also written to the settings by encode(), and load() compares against "select",
// so changing them would change how saved mappings are read.
QString NotionTodoSources::toString(StatusKind kind)
{
    return kind == StatusKind::select ? QStringLiteral("select") : QStringLiteral("status");
}

NotionTodoSources::NotionTodoSources(SourceSettings& settings, QObject* parent)
    : QObject(parent)
    , m_stored(settings, storageKey, logNotion())
{
    // Called directly and not through reload(), so creation emits no configsChanged.
    load();
    settings.follow(this, ownedKeys(), [this] { reload(); });
}

// Only adds to m_configs, so the map must be empty beforehand. If nothing can be read it stays
// empty.
void NotionTodoSources::load()
{
    const auto stored = m_stored.readObject();
    if (!stored)
        return;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (!it.value().isObject()) {
            m_stored.dropEntry(it.key(), QStringLiteral("not an object"));
            continue;
        }
        const QJsonObject object = it.value().toObject();
        const auto databaseId = StoredJsonSetting::optionalString(object, kDatabaseId);
        const auto statusPropertyName = StoredJsonSetting::optionalString(object, kStatusPropertyName);
        // Both fields are required. When both are missing, the databaseId is the one reported.
        if (!databaseId || !statusPropertyName) {
            m_stored.dropEntry(it.key(), !databaseId ? QStringLiteral("no databaseId")
                                                     : QStringLiteral("no statusPropertyName"));
            continue;
        }
        SourceConfig config;
        // The entry's key decides the id, even when the databaseId inside differs. In that case
        // keyWins() below receives the mapping encoded with the key as its id.
        config.databaseId = it.key();
        config.databaseName = StoredJsonSetting::optionalString(object, kDatabaseName).value_or(QString());
        config.statusPropertyName = *statusPropertyName;
        config.nextStatuses = StoredJsonSetting::stringList(object.value(kNextStatuses));
        config.workingStatus = StoredJsonSetting::optionalString(object, kWorkingStatus);
        config.doneStatus = StoredJsonSetting::optionalString(object, kDoneStatus);
        config.ownerPropertyName = StoredJsonSetting::optionalString(object, kOwnerPropertyName);
        config.ownerOnly = object.value(kOwnerOnly).toBool(false);
        config.titlePropertyName = StoredJsonSetting::optionalString(object, kTitlePropertyName);
        // A missing or unknown kind is read as a status column.
        config.statusKind = object.value(kStatusKind).toString() == u"select" ? StatusKind::select
                                                                             : StatusKind::status;
        if (*databaseId != it.key())
            m_stored.keyWins(it.key(), *databaseId, encode(config));
        m_configs.insert(it.key(), config);
    }
}

void NotionTodoSources::reload()
{
    const Configs before = std::exchange(m_configs, {});
    load();
    // The comparison covers every field of every mapping, so rewriting equal values emits nothing.
    if (m_configs != before)
        emit configsChanged();
}

std::optional<NotionTodoSources::SourceConfig> NotionTodoSources::config(const QString& databaseId) const
{
    const auto it = m_configs.constFind(databaseId);
    if (it == m_configs.cend())
        return std::nullopt;
    return *it;
}

// Replaces the whole entry stored under config.databaseId, so the caller must pass a complete
// mapping and not just the changed fields.
void NotionTodoSources::setConfig(const SourceRun& run, const SourceConfig& config)
{
    if (m_stored.put(run, config.databaseId, encode(config), this))
        reload();
}

void NotionTodoSources::removeDatabase(const SourceRun& run, const QString& databaseId)
{
    if (m_stored.take(run, databaseId, this))
        reload();
}

// Runs three passes, done, working and next, each skipping names already taken. "Not started", "In
// progress", "Done" gives done "Done", working "In progress" and next "Not started". Done and
// working stay unset when nothing matches.
NotionTodoSources::StatusClassification NotionTodoSources::classifyStatuses(const QStringList& optionNames)
{
    StatusClassification result;
    QStringList lower;
    lower.reserve(optionNames.size());
    for (const QString& name : optionNames)
        lower.append(name.toLower());

    // Both lists share their indexes: the lower-cased name is tested, but the original spelling is
    // returned, since statuses are later compared exactly. The first match in schema order wins.
    for (qsizetype i = 0; i < optionNames.size(); ++i) {
        if (matchesAny(QStringView(lower[i]), kDoneWords)) {
            result.done = optionNames[i];
            break;
        }
    }
    for (qsizetype i = 0; i < optionNames.size(); ++i) {
        // If no done status was found, the comparison with the unset optional is false and no name
        // is skipped.
        if (optionNames[i] == result.done)
            continue;
        // The second test keeps "Not started" from being taken as working because of the word
        // "started".
        if (matchesAny(QStringView(lower[i]), kWorkingWords) && !matchesNextPhraseWithWorkingWord(lower[i])) {
            result.working = optionNames[i];
            break;
        }
    }
    // Collects every match instead of stopping at the first. A second working name, such as
    // "Doing" after "In progress", matches no next word and ends up in none of the three groups.
    for (qsizetype i = 0; i < optionNames.size(); ++i) {
        if (optionNames[i] == result.done || optionNames[i] == result.working)
            continue;
        if (matchesAny(QStringView(lower[i]), kNextWords))
            result.next.append(optionNames[i]);
    }
    return result;
}

} // namespace velled
