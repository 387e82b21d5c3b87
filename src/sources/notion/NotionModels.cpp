#include "sources/notion/NotionModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <array>

namespace velled {

QString joinRichText(const std::optional<QList<NotionRichText>>& runs)
{
    QString text;
    if (!runs)
        return text;
    for (const NotionRichText& run : *runs) {
        if (run.plainText)
            text += *run.plainText;
    }
    return text;
}

std::optional<QString> NotionPage::titleText() const
{
    if (!properties)
        return std::nullopt;
    for (const NotionPropertyValue& property : *properties) {
        if (property.type != QStringLiteral("title"))
            continue;
        const QString joined = joinRichText(property.title);
        if (!joined.isEmpty())
            return joined;
    }
    return std::nullopt;
}

QString NotionDatabaseSummary::displayTitle() const
{
    const QString joined = joinRichText(title);
    return joined.isEmpty() ? QStringLiteral("Untitled database") : joined;
}

namespace {

QStringList optionNames(const std::optional<QList<NotionSchemaOption>>& options)
{
    QStringList names;
    if (!options)
        return names;
    for (const NotionSchemaOption& option : *options) {
        if (option.name)
            names.append(*option.name);
    }
    return names;
}

} // namespace

std::optional<NotionStatusColumn> NotionDatabaseDetail::statusProperty() const
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"status")
            return NotionStatusColumn{it.key(), NotionTodoSources::StatusKind::status, optionNames(it->statusOptions)};
    }
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"select")
            return NotionStatusColumn{it.key(), NotionTodoSources::StatusKind::select, optionNames(it->selectOptions)};
    }
    return std::nullopt;
}

std::optional<QString> NotionDatabaseDetail::titlePropertyName() const
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"title")
            return it.key();
    }
    return std::nullopt;
}

std::optional<QString> NotionDatabaseDetail::ownerPropertyName() const
{
    QStringList people;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it->type == u"people")
            people.append(it.key());
    }
    if (people.isEmpty())
        return std::nullopt;
    static const std::array<QString, 6> preferred = {
        QStringLiteral("owner"),  QStringLiteral("assignee"),    QStringLiteral("person"),
        QStringLiteral("people"), QStringLiteral("responsible"), QStringLiteral("assigned to"),
    };
    for (const QString& wanted : preferred) {
        for (const QString& name : people) {
            if (name.toLower() == wanted)
                return name;
        }
    }
    // QMap keys are already in plain ascending order.
    return people.first();
}

std::optional<QString> NotionBlock::headingText() const
{
    if (type == u"heading_1" && heading1)
        return joinRichText(heading1);
    if (type == u"heading_2" && heading2)
        return joinRichText(heading2);
    return std::nullopt;
}

std::optional<NotionPreloadedTodo> NotionPreloadedTodo::fromBlock(const NotionBlock& block)
{
    if (block.type != u"to_do")
        return std::nullopt;
    const QString text = joinRichText(block.todoText).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return NotionPreloadedTodo{block.id, text, block.checked.value_or(false)};
}

QList<NotionPreloadedTodo> preloadedTodos(const QList<NotionBlock>& blocks)
{
    QList<NotionPreloadedTodo> todos;
    for (const NotionBlock& block : blocks) {
        if (auto todo = NotionPreloadedTodo::fromBlock(block))
            todos.append(std::move(*todo));
    }
    return todos;
}

// ---- decoding ----

namespace notionjson {

namespace {

struct Failure {
    QString reason;
};

[[noreturn]] void fail(const QString& reason) { throw Failure{reason}; }

// A present, non-null value of `key`; nothing when missing or null.
std::optional<QJsonValue> field(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QJsonObject asObject(const QJsonValue& value, QLatin1StringView key)
{
    if (!value.isObject())
        fail(QStringLiteral("\"%1\" is not an object").arg(key));
    return value.toObject();
}

std::optional<QString> optString(const QJsonObject& object, QLatin1StringView key)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        fail(QStringLiteral("\"%1\" is not a string").arg(key));
    return value->toString();
}

QString reqString(const QJsonObject& object, QLatin1StringView key)
{
    auto value = optString(object, key);
    if (!value)
        fail(QStringLiteral("\"%1\" is missing").arg(key));
    return *value;
}

std::optional<bool> optBool(const QJsonObject& object, QLatin1StringView key)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        fail(QStringLiteral("\"%1\" is not a Boolean").arg(key));
    return value->toBool();
}

std::optional<QJsonObject> optObject(const QJsonObject& object, QLatin1StringView key)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    return asObject(*value, key);
}

template <typename T, typename Read>
std::optional<QList<T>> optArray(const QJsonObject& object, QLatin1StringView key, Read read)
{
    const auto value = field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        fail(QStringLiteral("\"%1\" is not an array").arg(key));
    const QJsonArray array = value->toArray();
    QList<T> items;
    items.reserve(array.size());
    for (const QJsonValue& element : array)
        items.append(read(asObject(element, key)));
    return items;
}

NotionRichText richText(const QJsonObject& object)
{
    return NotionRichText{optString(object, QLatin1StringView("plain_text"))};
}

std::optional<QList<NotionRichText>> richTexts(const QJsonObject& object, QLatin1StringView key)
{
    return optArray<NotionRichText>(object, key, richText);
}

NotionPropertyValue propertyValue(const QJsonObject& object)
{
    NotionPropertyValue value;
    value.type = optString(object, QLatin1StringView("type"));
    value.title = richTexts(object, QLatin1StringView("title"));
    if (const auto status = optObject(object, QLatin1StringView("status"))) {
        value.hasStatus = true;
        value.statusName = optString(*status, QLatin1StringView("name"));
    }
    if (const auto select = optObject(object, QLatin1StringView("select"))) {
        value.hasSelect = true;
        value.selectName = optString(*select, QLatin1StringView("name"));
    }
    return value;
}

template <typename T, typename Read>
std::optional<QMap<QString, T>> optMap(const QJsonObject& object, QLatin1StringView key, Read read)
{
    const auto value = optObject(object, key);
    if (!value)
        return std::nullopt;
    QMap<QString, T> map;
    for (auto it = value->constBegin(); it != value->constEnd(); ++it)
        map.insert(it.key(), read(asObject(it.value(), key)));
    return map;
}

NotionPage pageRecord(const QJsonObject& object)
{
    NotionPage page;
    page.id = reqString(object, QLatin1StringView("id"));
    page.url = optString(object, QLatin1StringView("url"));
    if (const auto parent = optObject(object, QLatin1StringView("parent"))) {
        page.parent = NotionParent{optString(*parent, QLatin1StringView("type")),
                                   optString(*parent, QLatin1StringView("database_id")),
                                   optString(*parent, QLatin1StringView("page_id"))};
    }
    page.properties = optMap<NotionPropertyValue>(object, QLatin1StringView("properties"), propertyValue);
    page.lastEditedTime = optString(object, QLatin1StringView("last_edited_time"));
    return page;
}

NotionDatabaseSummary databaseSummary(const QJsonObject& object)
{
    NotionDatabaseSummary summary;
    summary.id = reqString(object, QLatin1StringView("id"));
    summary.title = richTexts(object, QLatin1StringView("title"));
    summary.url = optString(object, QLatin1StringView("url"));
    summary.lastEditedTime = optString(object, QLatin1StringView("last_edited_time"));
    return summary;
}

NotionSchemaOption schemaOption(const QJsonObject& object)
{
    return NotionSchemaOption{optString(object, QLatin1StringView("id")), optString(object, QLatin1StringView("name")),
                              optString(object, QLatin1StringView("color"))};
}

std::optional<QList<NotionSchemaOption>> schemaOptions(const QJsonObject& object, QLatin1StringView key)
{
    const auto body = optObject(object, key);
    if (!body)
        return std::nullopt;
    return optArray<NotionSchemaOption>(*body, QLatin1StringView("options"), schemaOption);
}

NotionSchemaProperty schemaProperty(const QJsonObject& object)
{
    NotionSchemaProperty property;
    property.id = optString(object, QLatin1StringView("id"));
    property.type = reqString(object, QLatin1StringView("type"));
    property.statusOptions = schemaOptions(object, QLatin1StringView("status"));
    property.selectOptions = schemaOptions(object, QLatin1StringView("select"));
    return property;
}

std::optional<QList<NotionRichText>> headingRuns(const QJsonObject& object, QLatin1StringView key)
{
    const auto body = optObject(object, key);
    if (!body)
        return std::nullopt;
    auto runs = richTexts(*body, QLatin1StringView("rich_text"));
    return runs ? runs : QList<NotionRichText>{};
}

NotionBlock blockRecord(const QJsonObject& object)
{
    NotionBlock block;
    block.id = reqString(object, QLatin1StringView("id"));
    block.type = optString(object, QLatin1StringView("type"));
    block.hasChildren = optBool(object, QLatin1StringView("has_children"));
    // Only the bodies the readers use are read; others are not even type-checked.
    if (const auto todo = optObject(object, QLatin1StringView("to_do"))) {
        block.hasTodo = true;
        block.todoText = richTexts(*todo, QLatin1StringView("rich_text"));
        block.checked = optBool(*todo, QLatin1StringView("checked"));
    }
    block.heading1 = headingRuns(object, QLatin1StringView("heading_1"));
    block.heading2 = headingRuns(object, QLatin1StringView("heading_2"));
    block.heading3 = headingRuns(object, QLatin1StringView("heading_3"));
    return block;
}

QJsonObject rootObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("not JSON (%1)").arg(error.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("not a JSON object"));
    return document.object();
}

template <typename T, typename Read>
Decoded<NotionList<T>> list(const QByteArray& body, Read read)
{
    try {
        const QJsonObject object = rootObject(body);
        NotionList<T> result;
        auto results = optArray<T>(object, QLatin1StringView("results"), read);
        if (!results)
            fail(QStringLiteral("\"results\" is missing"));
        result.results = std::move(*results);
        result.hasMore = optBool(object, QLatin1StringView("has_more"));
        result.nextCursor = optString(object, QLatin1StringView("next_cursor"));
        return result;
    } catch (const Failure& failure) {
        return std::unexpected(failure.reason);
    }
}

template <typename T, typename Read>
Decoded<T> single(const QByteArray& body, Read read)
{
    try {
        return read(rootObject(body));
    } catch (const Failure& failure) {
        return std::unexpected(failure.reason);
    }
}

} // namespace

Decoded<NotionList<NotionPage>> pageList(const QByteArray& body) { return list<NotionPage>(body, pageRecord); }

Decoded<NotionList<NotionDatabaseSummary>> databaseList(const QByteArray& body)
{
    return list<NotionDatabaseSummary>(body, databaseSummary);
}

Decoded<NotionList<NotionBlock>> blockList(const QByteArray& body) { return list<NotionBlock>(body, blockRecord); }

Decoded<NotionPage> page(const QByteArray& body) { return single<NotionPage>(body, pageRecord); }

Decoded<NotionDatabaseDetail> databaseDetail(const QByteArray& body)
{
    return single<NotionDatabaseDetail>(body, [](const QJsonObject& object) {
        NotionDatabaseDetail detail;
        detail.id = reqString(object, QLatin1StringView("id"));
        detail.title = richTexts(object, QLatin1StringView("title"));
        auto properties = optMap<NotionSchemaProperty>(object, QLatin1StringView("properties"), schemaProperty);
        if (!properties)
            fail(QStringLiteral("\"properties\" is missing"));
        detail.properties = std::move(*properties);
        return detail;
    });
}

Decoded<NotionMe> me(const QByteArray& body)
{
    return single<NotionMe>(body, [](const QJsonObject& object) {
        NotionMe me;
        me.id = optString(object, QLatin1StringView("id"));
        me.type = optString(object, QLatin1StringView("type"));
        if (const auto bot = optObject(object, QLatin1StringView("bot"))) {
            me.hasBot = true;
            if (const auto owner = optObject(*bot, QLatin1StringView("owner"))) {
                me.ownerType = optString(*owner, QLatin1StringView("type"));
                if (const auto user = optObject(*owner, QLatin1StringView("user")))
                    me.ownerUserId = optString(*user, QLatin1StringView("id"));
            }
        }
        return me;
    });
}

} // namespace notionjson

} // namespace velled
