#include "sources/notion/NotionModels.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

using Kind = NotionTodoSources::StatusKind;

NotionDatabaseDetail schema(const QByteArray& properties)
{
    auto decoded = notionjson::databaseDetail(R"({"id":"db","properties":)" + properties + "}");
    EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().toStdString());
    return decoded.value_or(NotionDatabaseDetail{});
}

TEST(NotionModels, ListsNeedResultsAndNothingElse)
{
    EXPECT_FALSE(notionjson::blockList(R"({"has_more":false})"));
    EXPECT_FALSE(notionjson::blockList(R"({"results":null})"));
    EXPECT_FALSE(notionjson::blockList(R"([])"));
    EXPECT_FALSE(notionjson::blockList("not json"));
    // One bad element fails the whole list.
    EXPECT_FALSE(notionjson::blockList(R"({"results":[{"id":"a"},{"type":"to_do"}]})"));
    EXPECT_FALSE(notionjson::blockList(R"({"results":[{"id":"a","has_children":"yes"}]})"));
    const auto list = notionjson::pageList(R"({"results":[{"id":"p","extra":{"x":1}}]})");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->results.size(), 1);
    EXPECT_FALSE(list->hasMore);
    EXPECT_FALSE(list->nextCursor);
    // Bodies of block types nobody reads are not looked at.
    EXPECT_TRUE(notionjson::blockList(R"({"results":[{"id":"a","type":"paragraph","paragraph":"odd"}]})"));
}

TEST(NotionModels, PageAndDatabaseTitles)
{
    const auto title = [](const QByteArray& properties) {
        const auto page = notionjson::page(R"({"id":"p","properties":)" + properties + "}");
        EXPECT_TRUE(page.has_value());
        return page ? page->titleText() : std::nullopt;
    };
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[{"plain_text":"Ship "},{"plain_text":"it"}]}})"),
              QStringLiteral("Ship it"));
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[]}})"), std::nullopt);
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[{"href":null}]}})"), std::nullopt);
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[{"plain_text":" "}]}})"), QStringLiteral(" "));
    EXPECT_EQ(title(R"({"Status":{"type":"status","status":{"name":"Done"}}})"), std::nullopt);

    const auto display = [](const QByteArray& body) {
        return notionjson::databaseList(R"({"results":[)" + body + "]}")->results.first().displayTitle();
    };
    EXPECT_EQ(display(R"({"id":"d"})"), QStringLiteral("Untitled database"));
    EXPECT_EQ(display(R"({"id":"d","title":[]})"), QStringLiteral("Untitled database"));
    EXPECT_EQ(display(R"({"id":"d","title":[{"plain_text":"  "}]})"), QStringLiteral("  "));
}

TEST(NotionModels, StatusColumnPrefersStatusOverSelect)
{
    EXPECT_EQ(schema(R"({"Priority":{"type":"select","select":{"options":[{"name":"High"}]}},
                         "Stage":{"type":"status","status":{"options":[{"name":"Todo"},{"id":"x"},{"name":"Done"}]}}})")
                  .statusProperty(),
              (NotionStatusColumn{"Stage", Kind::status, {"Todo", "Done"}}));
    EXPECT_EQ(schema(R"({"Priority":{"type":"select","select":{"options":[{"name":"High"}]}}})").statusProperty(),
              (NotionStatusColumn{"Priority", Kind::select, {"High"}}));
    EXPECT_EQ(schema(R"({"Stage":{"type":"status"}})").statusProperty(),
              (NotionStatusColumn{"Stage", Kind::status, {}}));
    EXPECT_EQ(schema(R"({"Name":{"type":"title"}})").statusProperty(), std::nullopt);
    EXPECT_EQ(schema(R"({"Name":{"type":"title"}})").titlePropertyName(), QStringLiteral("Name"));
    EXPECT_FALSE(notionjson::databaseDetail(R"({"id":"db","properties":{"Stage":{"name":"x"}}})"));
    EXPECT_FALSE(notionjson::databaseDetail(R"({"id":"db"})"));
}

TEST(NotionModels, OwnerColumnByPreferredNameThenByName)
{
    const QList<QPair<QByteArray, std::optional<QString>>> cases = {
        {R"({"Owner":{"type":"people"},"Reviewer":{"type":"people"}})", QStringLiteral("Owner")},
        {R"({"Assignee":{"type":"people"},"Owner":{"type":"people"}})", QStringLiteral("Owner")},
        {R"({"ASSIGNED TO":{"type":"people"},"Zed":{"type":"people"}})", QStringLiteral("ASSIGNED TO")},
        {R"({"reviewer":{"type":"people"},"Approver":{"type":"people"}})", QStringLiteral("Approver")},
        {R"({"Task owner":{"type":"people"},"b":{"type":"people"}})", QStringLiteral("Task owner")},
        {R"({"Owner":{"type":"rich_text"}})", std::nullopt},
    };
    for (const auto& [properties, expected] : cases)
        EXPECT_EQ(schema(properties).ownerPropertyName(), expected) << properties.constData();
}

TEST(NotionModels, PreloadedToDosAreTheToDosWithText)
{
    const auto blocks = notionjson::blockList(R"({"results":[
        {"id":"a","type":"to_do","to_do":{"rich_text":[{"plain_text":" A "}]}},
        {"id":"p","type":"paragraph"},
        {"id":"s","type":"to_do","to_do":{"rich_text":[{"plain_text":" \n"}]}},
        {"id":"n","to_do":{"rich_text":[{"plain_text":"no type"}]}},
        {"id":"h","type":"heading_2","heading_2":{"rich_text":[{"plain_text":"Errands"}]}},
        {"id":"b","type":"to_do","to_do":{"rich_text":[{"plain_text":"B"}],"checked":true}}]})");
    ASSERT_TRUE(blocks);
    EXPECT_EQ(preloadedTodos(blocks->results),
              (QList<NotionPreloadedTodo>{{"a", "A", false}, {"b", "B", true}}));
    EXPECT_EQ(blocks->results[4].headingText(), QStringLiteral("Errands"));
    EXPECT_EQ(blocks->results[0].headingText(), std::nullopt);
}

} // namespace
