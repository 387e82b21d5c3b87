#include "sources/notion/NotionPagesSources.h"

#include "files/Defaults.h"
#include "files/Log.h"

#include <QJsonDocument>

#include <utility>

namespace velled {

namespace {

const QString kPageId = QStringLiteral("pageId");
const QString kPageTitle = QStringLiteral("pageTitle");

} // namespace

NotionPagesSources::NotionPagesSources(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_stored(defaults, storageKey, logNotion())
{
    load();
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
    m_workspaceMode = m_defaults.boolValue(workspaceModeKey, false);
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

void NotionPagesSources::save()
{
    QJsonObject object;
    for (auto it = m_configs.cbegin(); it != m_configs.cend(); ++it)
        object.insert(it.key(), QJsonObject{{kPageId, it->pageId}, {kPageTitle, it->pageTitle}});
    m_stored.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void NotionPagesSources::addPage(const QString& pageId, const QString& pageTitle)
{
    if (m_configs.contains(pageId))
        return;
    m_configs.insert(pageId, PageConfig{pageId, pageTitle});
    emit configsChanged();
    save();
}

void NotionPagesSources::removePage(const QString& pageId)
{
    if (m_configs.remove(pageId) > 0)
        emit configsChanged();
    save();
}

} // namespace velled
