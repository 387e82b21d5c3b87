/*
 * Mirrors the stored JSON object of picked pages in a map keyed by page id. Edits go to m_stored
 * first, and when it reports success reload() rebuilds the map from what is stored; changes
 * followed through the settings take the same path. configsChanged is emitted only when the
 * rebuilt map differs from the old one.
 */
#include "sources/notion/NotionPagesSources.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "sources/SourceSettings.h"

#include <QJsonDocument>

#include <utility>

namespace velled {

namespace {

const QString kPageId = QStringLiteral("pageId");
const QString kPageTitle = QStringLiteral("pageTitle");

} // namespace

NotionPagesSources::NotionPagesSources(SourceSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_stored(settings, storageKey, logNotion())
    // Read once, at creation: it holds for the whole run.
    , m_workspaceMode(settings.defaults().boolValue(workspaceModeKey, false))
{
    load();
    settings.follow(this, ownedKeys(), [this] { reload(); });
}

void NotionPagesSources::reload()
{
    // load() only inserts, so the map must be emptied first or removed pages would stay. The old
    // map is kept for the comparison.
    const Configs before = std::exchange(m_configs, {});
    load();
    if (m_configs != before)
        emit configsChanged();
}

void NotionPagesSources::load()
{
    const auto stored = m_stored.readObject();
    if (!stored)
        return;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const QJsonObject object = it.value().toObject();
        const QJsonValue pageId = object.value(kPageId);
        if (!it.value().isObject() || !pageId.isString()) {
            m_stored.dropEntry(it.key(), it.value().isObject() ? QStringLiteral("no pageId")
                                                               : QStringLiteral("not an object"));
            continue;
        }
        // The entry's key is taken as the page id: an entry "a" holding pageId "b" loads as page
        // "a". A missing title becomes an empty string.
        const PageConfig config{it.key(), object.value(kPageTitle).toString()};
        if (pageId.toString() != it.key())
            m_stored.keyWins(it.key(), pageId.toString(), encode(config));
        m_configs.insert(it.key(), config);
    }
}

QJsonObject NotionPagesSources::encode(const PageConfig& config)
{
    return QJsonObject{{kPageId, config.pageId}, {kPageTitle, config.pageTitle}};
}

// `pageTitle` is used only for a page not yet in m_configs. For a known page the stored entry is
// preferred, and encoding the copy in memory is the fallback.
void NotionPagesSources::addPage(const SourceRun& run, const QString& pageId, const QString& pageTitle)
{
    m_stored.look();
    // A page stored already keeps its title: saved as it is, it is this run's too.
    const QJsonValue entry = m_configs.contains(pageId) ? m_stored.entry(pageId).value_or(encode(m_configs.value(pageId)))
                                                        : QJsonValue(encode(PageConfig{pageId, pageTitle}));
    if (m_stored.put(run, pageId, entry, this))
        reload();
}

void NotionPagesSources::removePage(const SourceRun& run, const QString& pageId)
{
    if (m_stored.take(run, pageId, this))
        reload();
}

} // namespace velled
