/*
 * Hands raw JSON bytes to the notionjson decoders and compares the decoded records, or the bare
 * fact of a failure, with what the bytes should give. A decoder returns either a value or an error
 * text, so the tests check for the value before they look inside. Column lookups on a database go
 * through schema(), which wraps a properties object in a minimal database. The last test runs a
 * long list of bodies through two page list readers and demands the same outcome from both. The
 * tests share no state and need no server.
 */
#include "sources/notion/NotionModels.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

using Kind = NotionTodoSources::StatusKind;

// Takes a complete JSON object of columns and decodes it as part of a database with the id "db".
// It uses EXPECT because an ASSERT cannot appear in a function that returns a value. A failed
// decode is recorded with its error text, and the caller then goes on with an empty detail.
NotionDatabaseDetail schema(const QByteArray& properties)
{
    auto decoded = notionjson::databaseDetail(R"({"id":"db","properties":)" + properties + "}");
    EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().toStdString());
    return decoded.value_or(NotionDatabaseDetail{});
}

TEST(NotionModels, ListsNeedResultsAndNothingElse)
{
    // The decoder needs an object at the root with an array under "results": a missing key, a
    // null, a bare array and plain text each fail.
    EXPECT_FALSE(notionjson::blockList(R"({"has_more":false})"));
    EXPECT_FALSE(notionjson::blockList(R"({"results":null})"));
    EXPECT_FALSE(notionjson::blockList(R"([])"));
    EXPECT_FALSE(notionjson::blockList("not json"));
    // One bad element fails the whole list.
    EXPECT_FALSE(notionjson::blockList(R"({"results":[{"id":"a"},{"type":"to_do"}]})"));
    // The id is present here, so it is the text in place of a boolean that fails the element. An
    // absent field would be accepted; a field of the wrong type is not.
    EXPECT_FALSE(notionjson::blockList(R"({"results":[{"id":"a","has_children":"yes"}]})"));
    // The unknown "extra" object is passed over. Absent paging fields are not an error either:
    // has_more reads as false and next_cursor as no value.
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
    // Gives no value both for a page without a title and for one that fails to decode; the EXPECT
    // inside tells the two apart.
    const auto title = [](const QByteArray& properties) {
        const auto page = notionjson::page(R"({"id":"p","properties":)" + properties + "}");
        EXPECT_TRUE(page.has_value());
        return page ? page->titleText() : std::nullopt;
    };
    // The text runs are joined in order with nothing put between them: "Ship " and "it" give "Ship
    // it", the space being part of the first run.
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[{"plain_text":"Ship "},{"plain_text":"it"}]}})"),
              QStringLiteral("Ship it"));
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[]}})"), std::nullopt);
    // A run without plain_text adds nothing, and a title with no text is reported as no value
    // rather than as an empty string.
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[{"href":null}]}})"), std::nullopt);
    // Titles are not trimmed, so a single space still counts as one.
    EXPECT_EQ(title(R"({"Name":{"type":"title","title":[{"plain_text":" "}]}})"), QStringLiteral(" "));
    EXPECT_EQ(title(R"({"Status":{"type":"status","status":{"name":"Done"}}})"), std::nullopt);

    // Places the body as the sole element of a list, so first() is the database just passed in.
    const auto display = [](const QByteArray& body) {
        return notionjson::databaseList(R"({"results":[)" + body + "]}")->results.first().displayTitle();
    };
    EXPECT_EQ(display(R"({"id":"d"})"), QStringLiteral("Untitled database"));
    EXPECT_EQ(display(R"({"id":"d","title":[]})"), QStringLiteral("Untitled database"));
    // The fallback name stands in for an absent or empty title, not for one made of spaces.
    EXPECT_EQ(display(R"({"id":"d","title":[{"plain_text":"  "}]})"), QStringLiteral("  "));
}

TEST(NotionModels, StatusColumnPrefersStatusOverSelect)
{
    // Stage wins although Priority comes first in the JSON and in name order, because the column
    // type decides before the name. The option that has an id but no name is left out, and the
    // others keep their order.
    EXPECT_EQ(schema(R"({"Priority":{"type":"select","select":{"options":[{"name":"High"}]}},
                         "Stage":{"type":"status","status":{"options":[{"name":"Todo"},{"id":"x"},{"name":"Done"}]}}})")
                  .statusProperty(),
              (NotionStatusColumn{"Stage", Kind::status, {"Todo", "Done"}}));
    EXPECT_EQ(schema(R"({"Priority":{"type":"select","select":{"options":[{"name":"High"}]}}})").statusProperty(),
              (NotionStatusColumn{"Priority", Kind::select, {"High"}}));
    // A status column without its options is still found, with an empty list of names.
    EXPECT_EQ(schema(R"({"Stage":{"type":"status"}})").statusProperty(),
              (NotionStatusColumn{"Stage", Kind::status, {}}));
    EXPECT_EQ(schema(R"({"Name":{"type":"title"}})").statusProperty(), std::nullopt);
    EXPECT_EQ(schema(R"({"Name":{"type":"title"}})").titlePropertyName(), QStringLiteral("Name"));
    // A column without a type fails the whole database, as does a database without properties.
    EXPECT_FALSE(notionjson::databaseDetail(R"({"id":"db","properties":{"Stage":{"name":"x"}}})"));
    EXPECT_FALSE(notionjson::databaseDetail(R"({"id":"db"})"));
}

TEST(NotionModels, OwnerColumnByPreferredNameThenByName)
{
    // The second case shows that preference beats name order: Owner wins although Assignee sorts
    // first. With no preferred name, the first name wins, as Approver does over reviewer. In the
    // fifth case "T" sorts before "b" by character code, while ignoring case would put "b" first.
    // The last column has a preferred name but is not of type people, so nothing is found.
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
    // Two of the six blocks qualify. " A " is trimmed to "A", and its missing "checked" reads as
    // false. Block s is blank after trimming, and n has a to_do body but no type, so both are
    // dropped. The checked block b stays: ticked to-dos are not filtered out at this step.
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
    // Index 4 is the heading, counting the blocks that preloadedTodos() leaves out.
    EXPECT_EQ(blocks->results[4].headingText(), QStringLiteral("Errands"));
    EXPECT_EQ(blocks->results[0].headingText(), std::nullopt);
}

// The direct reader of query answers must answer exactly as the QJsonDocument decoder:
// the same records, or the same error, for answers as the API sends them and for every
// oddity it leaves to the other.
TEST(NotionModels, DirectPageListAnswersAsTheDocumentDecoder)
{
    // A full row with many fields the records do not need, so the direct reader has to step over
    // nested objects, nulls and a negative fraction on its way to the ones it keeps.
    const QByteArray row = R"({"object":"page","id":"p1","created_time":"2026-12-01T08:00:00.000Z","archived":false,
        "icon":null,"cover":{"type":"external","external":{"url":"https://x/c.png"}},"url":"https://www.notion.so/p1",
        "last_edited_time":"2026-12-14T10:00:00.000Z","parent":{"type":"database_id","database_id":"db"},
        "properties":{"Name":{"id":"title","type":"title","title":[{"type":"text","text":{"content":"Ship","link":null},
        "annotations":{"bold":false,"color":"default"},"plain_text":"Ship ","href":null},{"plain_text":"it"}]},
        "Status":{"id":"s%3A","type":"status","status":{"id":"1","name":"Not started","color":"gray"}},
        "Owner":{"id":"o","type":"people","people":[{"object":"user","id":"u1"}]},
        "Points":{"id":"n","type":"number","number":-12.5},"Stage":{"type":"select","select":null}}})";
    // Forty nested arrays, correctly closed. They sit under an unknown key, so they test the
    // skipping of deep values.
    const QByteArray deep = QByteArray(40, '[') + QByteArray(40, ']');
    const QList<QByteArray> bodies = {
        // As the API sends them.
        R"({"object":"list","results":[)" + row + "," + row + R"(],"next_cursor":"c2","has_more":true,)"
            R"("type":"page_or_database","page_or_database":{}})",
        R"({"results":[]})",
        "\n  {\r\n\t\"results\" : [ ] , \"has_more\" : false }  \n",
        R"({"results":[{"id":"p","url":null,"parent":null,"properties":null,"last_edited_time":null}],)"
        R"("next_cursor":null,"has_more":null})",
        R"({"results":[{"id":"p","properties":{"T":{"type":"title","title":null},"S":{"status":{"name":null}},"E":{}}}]})",
        // Escapes and text beyond ASCII, in values and in column names.
        R"({"results":[{"id":"p","properties":{"Name \"q\" \\ \/ \u00e9":{"type":"title","title":[)"
        R"({"plain_text":"a\tb\nc\r\b\f \u00e9 \u65e5 \ud83d\ude00"}]}}}]})",
        "{\"results\":[{\"id\":\"p\",\"properties\":{\"K\xc3\xa4se \xe6\x97\xa5\":{\"type\":\"title\",\"title\":"
        "[{\"plain_text\":\"\xf0\x9f\x98\x80 \xc3\xa9\"}]}}}]}",
        // Left to the document decoder, which reads them.
        R"({"results":[],"n":1e5,"m":12345678901234567890,"z":-0.0})",
        R"({"results":[{"\u0069d":"p"}]})",
        R"({"results":[{"id":"a","id":"b"}]})",
        R"({"results":[{"id":"a","properties":{"N":{"type":"title"},"N":{"type":"status"}}}]})",
        R"({"results":[],"results":[{"id":"a"}]})",
        "\xef\xbb\xbf{\"results\":[]}",
        R"({"results":[],"deep":)" + deep + "}",
        R"({"results":[{"id":"a\u0000b","url":"\uffff"}]})",
        // Errors.
        "not json",
        "",
        "[]",
        R"({"results":null})",
        R"({"has_more":false})",
        R"({"results":[]} x)",
        R"({"results":[1]})",
        R"({"results":[{"url":"u"}]})",
        R"({"results":[{"id":7}]})",
        R"({"results":[{"id":null}]})",
        R"({"results":[{"id":"p","url":1}]})",
        R"({"results":[{"id":"p","parent":"db"}]})",
        R"({"results":[{"id":"p","properties":{"Name":"x"}}]})",
        R"({"results":[{"id":"p","properties":{"Name":{"title":{}}}}]})",
        R"({"results":[{"id":"p","properties":{"Name":{"title":["x"]}}}]})",
        R"({"results":[{"id":"p","properties":{"S":{"status":"Done"}}}]})",
        R"({"results":[{"id":"p","properties":{"S":{"type":3}}}]})",
        R"({"results":[],"has_more":"yes"})",
        R"({"results":[],"next_cursor":false})",
        R"({"results":[{"id":"\ud800"}]})",
        R"({"results":[{"id":"\udc00\ud800"}]})",
        R"({"results":[{"id":"\x"}]})",
        "{\"results\":[{\"id\":\"\xff\"}]}",
        "{\"results\":[{\"id\":\"\xc0\xaf\"}]}",
        "{\"results\":[{\"id\":\"\xed\xa0\x80\"}]}",
        "{\"results\":[{\"id\":\"\xe6\x97\"}]}",
        "{\"results\":[{\"id\":\"a\x01\"}]}",
        R"({"results":[)",
        R"({"results":[],"n":01})",
        R"({"results":[],"n":-})",
        R"({"results":[],"n":1.})",
        R"({"results":[],"t":tru})",
        R"({"results":[],})",
        R"({"results":[{"id":"p",}]})",
    };
    // Both readers must agree on success before either result is opened. Where both fail, the
    // error texts must match too, and the loop moves on because there are no records to compare.
    for (const QByteArray& body : bodies) {
        const auto direct = notionjson::pageList(body);
        const auto reference = notionjson::pageListThroughDocument(body);
        ASSERT_EQ(direct.has_value(), reference.has_value()) << body.constData();
        if (!reference) {
            EXPECT_EQ(direct.error(), reference.error()) << body.constData();
            continue;
        }
        EXPECT_EQ(direct->results, reference->results) << body.constData();
        EXPECT_EQ(direct->hasMore, reference->hasMore) << body.constData();
        EXPECT_EQ(direct->nextCursor, reference->nextCursor) << body.constData();
    }
    // The answer as the API sends it reads in full.
    const auto first = notionjson::pageList(bodies.first());
    // Agreement alone would also hold if both readers lost the same field, so known values are
    // checked here. The body holds the same row twice, hence two results.
    ASSERT_TRUE(first);
    ASSERT_EQ(first->results.size(), 2);
    EXPECT_EQ(first->results.first().titleText(), QStringLiteral("Ship it"));
    EXPECT_EQ(first->results.first().properties->value(QStringLiteral("Status")).statusName,
              QStringLiteral("Not started"));
    EXPECT_EQ(first->nextCursor, QStringLiteral("c2"));
}

} // namespace
