#pragma once

#include "sources/notion/NotionTodoSources.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

class QJsonObject;

namespace velled {

// The records the Notion API's answers decode into, and the readings taken from them.
// Decoding is strict where it matters: a required field that is missing or null, or any
// listed field of the wrong JSON type, fails the whole body. Unlisted keys are ignored.
// Maps keep their keys sorted, so "the first column met" is the alphabetically first.

struct NotionRichText {
    std::optional<QString> plainText;
    bool operator==(const NotionRichText&) const = default;
};
// The runs' plain texts joined without a separator; runs without text are skipped.
QString joinRichText(const std::optional<QList<NotionRichText>>& runs);

struct NotionParent {
    std::optional<QString> type;
    std::optional<QString> databaseId;
    std::optional<QString> pageId;
    bool operator==(const NotionParent&) const = default;
};

struct NotionPropertyValue {
    std::optional<QString> type;
    std::optional<QList<NotionRichText>> title;
    std::optional<QString> statusName; // status.name
    bool hasStatus = false;
    std::optional<QString> selectName; // select.name
    bool hasSelect = false;
    bool operator==(const NotionPropertyValue&) const = default;
};

// A page: a search or query result, or a page just created.
struct NotionPage {
    QString id;
    std::optional<QString> url;
    std::optional<NotionParent> parent;
    std::optional<QMap<QString, NotionPropertyValue>> properties;
    std::optional<QString> lastEditedTime;

    // The first non-empty join of a "title" property, untrimmed.
    std::optional<QString> titleText() const;
    bool operator==(const NotionPage&) const = default;
};

struct NotionDatabaseSummary {
    QString id;
    std::optional<QList<NotionRichText>> title;
    std::optional<QString> url;
    std::optional<QString> lastEditedTime;

    // The title, or "Untitled database" when it is empty.
    QString displayTitle() const;
    bool operator==(const NotionDatabaseSummary&) const = default;
};

struct NotionSchemaOption {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> color;
    bool operator==(const NotionSchemaOption&) const = default;
};

struct NotionSchemaProperty {
    std::optional<QString> id;
    QString type;
    // status.options or select.options; nothing when the body or its options are absent.
    std::optional<QList<NotionSchemaOption>> statusOptions;
    std::optional<QList<NotionSchemaOption>> selectOptions;
    bool operator==(const NotionSchemaProperty&) const = default;
};

struct NotionStatusColumn {
    QString name;
    NotionTodoSources::StatusKind kind = NotionTodoSources::StatusKind::status;
    QStringList options;
    bool operator==(const NotionStatusColumn&) const = default;
};

struct NotionDatabaseDetail {
    QString id;
    std::optional<QList<NotionRichText>> title;
    QMap<QString, NotionSchemaProperty> properties;

    // The first status column, else the first select column, with its option names.
    std::optional<NotionStatusColumn> statusProperty() const;
    std::optional<QString> titlePropertyName() const;
    // The people column that names a row's owner: a preferred name first ("owner",
    // "assignee", ...), else the first people column by name.
    std::optional<QString> ownerPropertyName() const;
    bool operator==(const NotionDatabaseDetail&) const = default;
};

struct NotionBlock {
    QString id;
    std::optional<QString> type;
    // to_do
    std::optional<QList<NotionRichText>> todoText;
    std::optional<bool> checked;
    bool hasTodo = false;
    // heading_1, heading_2, heading_3
    std::optional<QList<NotionRichText>> heading1;
    std::optional<QList<NotionRichText>> heading2;
    std::optional<QList<NotionRichText>> heading3;
    std::optional<bool> hasChildren;

    // The text of a heading_1 or heading_2 block, untrimmed; nothing for other types.
    std::optional<QString> headingText() const;
    bool operator==(const NotionBlock&) const = default;
};

template <typename T>
struct NotionList {
    QList<T> results;
    std::optional<bool> hasMore;
    std::optional<QString> nextCursor;
};

// The answer of GET /users/me, reduced to what the owner look-up reads.
struct NotionMe {
    std::optional<QString> id;
    std::optional<QString> type;
    bool hasBot = false;
    std::optional<QString> ownerType;
    std::optional<QString> ownerUserId;
};

// An open or ticked to-do of a page, offered as a subgoal; its text is trimmed and never
// empty.
struct NotionPreloadedTodo {
    QString blockId;
    QString text;
    bool checked = false;

    static std::optional<NotionPreloadedTodo> fromBlock(const NotionBlock& block);
    bool operator==(const NotionPreloadedTodo&) const = default;
};
QList<NotionPreloadedTodo> preloadedTodos(const QList<NotionBlock>& blocks);

// Decoders: the record, or the reason the body does not decode.
namespace notionjson {
template <typename T>
using Decoded = std::expected<T, QString>;

// Read straight from the bytes when the reader is sure of them, else as the one below.
Decoded<NotionList<NotionPage>> pageList(const QByteArray& body);
// The same through QJsonDocument alone; tests hold the two answers side by side.
Decoded<NotionList<NotionPage>> pageListThroughDocument(const QByteArray& body);
Decoded<NotionList<NotionDatabaseSummary>> databaseList(const QByteArray& body);
Decoded<NotionList<NotionBlock>> blockList(const QByteArray& body);
Decoded<NotionPage> page(const QByteArray& body);
Decoded<NotionDatabaseDetail> databaseDetail(const QByteArray& body);
Decoded<NotionMe> me(const QByteArray& body);
} // namespace notionjson

} // namespace velled
