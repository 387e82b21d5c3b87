#include "sources/notion/NotionPagesSources.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Observable.h"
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
    , m_stored(settings, storageKey, logNotion(), StoredJsonSetting::Form::items)
{
    load();
    settings.follow(this, ownedKeys(), [this] { reload(); });
}

void NotionPagesSources::reload()
{
    const Configs before = std::exchange(m_configs, {});
    load();
    if (m_configs != before)
        emit configsChanged();
}

void NotionPagesSources::load()
{
    m_workspaceMode = m_settings.defaults().boolValue(workspaceModeKey, false);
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
        if (pageId.toString() != it.key())
            m_stored.keyWins(it.key(), pageId.toString());
        m_configs.insert(it.key(), PageConfig{it.key(), object.value(kPageTitle).toString()});
    }
}

void NotionPagesSources::save(const SourceRun& run, Configs configs)
{
    QJsonObject object;
    for (auto it = configs.cbegin(); it != configs.cend(); ++it)
        object.insert(it.key(), QJsonObject{{kPageId, it->pageId}, {kPageTitle, it->pageTitle}});
    if (m_stored.write(run, QJsonDocument(object).toJson(QJsonDocument::Compact), this) &&
        setIfChanged(m_configs, std::move(configs)))
        emit configsChanged();
}

void NotionPagesSources::addPage(const SourceRun& run, const QString& pageId, const QString& pageTitle)
{
    if (m_configs.contains(pageId))
        return;
    Configs next = m_configs;
    next.insert(pageId, PageConfig{pageId, pageTitle});
    save(run, std::move(next));
}

void NotionPagesSources::removePage(const SourceRun& run, const QString& pageId)
{
    Configs next = m_configs;
    next.remove(pageId);
    save(run, std::move(next));
}

} // namespace velled
