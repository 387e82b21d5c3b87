/*
 * Pins how a record with its subtasks, pauses and source link goes to JSON and comes back, and how
 * much damaged input costs: the whole record, one list or a single field. The reading tests start
 * from JSON text and look at the decoded fields, while the writing tests start from built values
 * and inspect or reread the object. Dates have two forms, ISO text and a number of seconds, and
 * writer and reader must be given the same one. The last two tests leave JSON aside for equality
 * and the search for the open pause.
 */
#include "core/Folvin.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// Handed to the readers as the current time, so a filled-in date can be compared exactly instead
// of depending on the wall clock.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// Text that doesn't parse yields an empty object rather than a failure, so a case meant to be
// rejected must be well-formed JSON to prove its rule.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

std::expected<Folvin, QString> decode(const char* json)
{
    return Folvin::fromJson(parse(json), DateForm::Iso8601, kNow);
}

// The smallest running record: no end, note, source, subtasks or pauses. Its id is fixed so that
// the written text can be compared letter by letter.
Folvin sample()
{
    Folvin f;
    f.id = QUuid::fromString(QStringLiteral("6f1c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f"));
    f.name = QStringLiteral("Write report");
    f.startedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::UTC);
    f.color = SessionColor::sage;
    return f;
}

TEST(FolvinJson, RunningFolvinLeavesOptionalsOutAndWritesEmptyLists)
{
    const QJsonObject o = sample().toJson(DateForm::Iso8601);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order the
    // writer inserts in. The unset endedAt, note and sourceRef must be absent, not null.
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("color"), QStringLiteral("id"), QStringLiteral("name"),
                                     QStringLiteral("pauses"), QStringLiteral("startedAt"), QStringLiteral("subtasks")}));
    // The sample's id is given in lower case; the written form is upper case without braces,
    // unlike QUuid's own toString.
    EXPECT_EQ(o.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F"));
    EXPECT_EQ(o.value(QStringLiteral("startedAt")).toString(), QStringLiteral("2026-03-14T09:05:00Z"));
    EXPECT_EQ(o.value(QStringLiteral("color")).toString(), QStringLiteral("sage"));
    EXPECT_EQ(o.value(QStringLiteral("subtasks")).toArray().size(), 0);
    EXPECT_EQ(o.value(QStringLiteral("pauses")).toArray().size(), 0);
}

TEST(FolvinJson, FullRecordRoundTripsInBothDateForms)
{
    Folvin f = sample();
    f.endedAt = f.startedAt.addSecs(1500);
    f.sourceRef = SourceReference{QStringLiteral("trello"), QStringLiteral("abc123"), QStringLiteral("board|list")};
    f.note = QStringLiteral("shipped / done");
    // One closed and one open pause, so a missing end has to survive the trip as well as a present
    // one.
    f.pauses = {{f.startedAt.addSecs(60), f.startedAt.addSecs(120), PauseInterval::Kind::sleep},
                {f.startedAt.addSecs(600), std::nullopt, PauseInterval::Kind::rhythmPause}};
    VelledItem sub;
    sub.id = QUuid::createUuid();
    sub.title = QStringLiteral("outline");
    sub.type = VelledItem::ItemType::subtask;
    sub.parentFolvinId = f.id;
    sub.done = true;
    // Set explicitly, since a missing createdAt would be filled with kNow on reading. The times in
    // this record are whole seconds, so the ISO form needs no fraction to compare equal.
    sub.createdAt = f.startedAt.addSecs(30);
    sub.completedAt = f.startedAt.addSecs(90);
    sub.externalId = QStringLiteral("cl|item");
    f.subtasks = {sub};

    for (DateForm form : {DateForm::Iso8601, DateForm::ReferenceSeconds}) {
        SCOPED_TRACE(int(form));
        // Going through text, not just the object, also covers what number and string formatting
        // does to the values.
        const QByteArray text = QJsonDocument(f.toJson(form)).toJson();
        const auto back = Folvin::fromJson(QJsonDocument::fromJson(text).object(), form, kNow);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, f);
    }
}

TEST(FolvinJson, ReferenceSecondsKeepMillisecondsAndUseTheYear2001Epoch)
{
    Folvin f = sample();
    // One and a half seconds after the start of 2001 UTC, hence 1.5; counted from 1970 it would be
    // 978307201.5.
    f.startedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
    const QJsonObject o = f.toJson(DateForm::ReferenceSeconds);
    EXPECT_DOUBLE_EQ(o.value(QStringLiteral("startedAt")).toDouble(), 1.5);
    const auto back = Folvin::fromJson(o, DateForm::ReferenceSeconds, kNow);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->startedAt, f.startedAt);
}

TEST(FolvinJson, TolerantReading)
{
    // Required keys.
    EXPECT_FALSE(decode(R"({"startedAt":"2026-03-14T09:05:00Z"})"));
    EXPECT_FALSE(decode(R"({"name":"x"})"));
    // A required key of the wrong type counts as missing: the number 7 is not turned into a name.
    EXPECT_FALSE(decode(R"({"name":7,"startedAt":"2026-03-14T09:05:00Z"})"));
    EXPECT_FALSE(decode(R"({"name":"x","startedAt":12345})")); // a number in an ISO file

    // A missing id is made up, differently each time.
    const char* noId = R"({"name":"x","startedAt":"2026-03-14T09:05:00Z"})";
    const auto a = decode(noId);
    const auto b = decode(noId);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->id.isNull());
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->color, SessionColor::amber);
    EXPECT_FALSE(a->endedAt);

    // Each of these must still decode; the check then shows how far the damage reached.
    const struct {
        const char* json;
        std::function<void(const Folvin&)> check;
    } cases[] = {
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00Z","color":"chartreuse"})",
         [](const Folvin& f) { EXPECT_EQ(f.color, SessionColor::amber); }},
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00Z","color":"indigo","note":null,"endedAt":null})",
         [](const Folvin& f) {
             // A known color is kept, so amber in the case before is a fallback and not a
             // constant. An explicit null reads like an absent key.
             EXPECT_EQ(f.color, SessionColor::indigo);
             EXPECT_FALSE(f.note);
             EXPECT_FALSE(f.endedAt);
         }},
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00Z","note":"n","subtasks":[
              {"id":"6F1C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"ok","type":"subtask"},
              {"id":"7F1C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","type":"subtask"}]})",
         [](const Folvin& f) {
             // The second subtask lacks a title, and that empties the whole list, the good first
             // one included. The note beside it is untouched.
             EXPECT_TRUE(f.subtasks.isEmpty());
             EXPECT_EQ(f.note, QStringLiteral("n"));
         }},
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00Z","subtasks":[
              {"id":"6F1C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"ok","type":"chore"}]})",
         [](const Folvin& f) { EXPECT_TRUE(f.subtasks.isEmpty()); }},
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00Z","pauses":[
              {"startedAt":"2026-03-14T09:10:00Z","endedAt":"2026-03-14T09:11:00Z","kind":"nap"},
              {"endedAt":"2026-03-14T09:20:00Z"}]})",
         [](const Folvin& f) { EXPECT_TRUE(f.pauses.isEmpty()); }},
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00Z","pauses":[
              {"startedAt":"2026-03-14T09:10:00Z","endedAt":"2026-03-14T09:11:00Z","kind":"nap"}]})",
         [](const Folvin& f) {
             // An unknown pause kind falls back to openEnded and keeps the interval, whereas an
             // unknown subtask type drops the list. Only the missing startedAt in the case before
             // costs the pauses.
             ASSERT_EQ(f.pauses.size(), 1);
             EXPECT_EQ(f.pauses[0].kind, PauseInterval::Kind::openEnded);
             EXPECT_TRUE(f.pauses[0].endedAt);
         }},
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00Z","sourceRef":{"sourceId":"notion"}})",
         [](const Folvin& f) { EXPECT_FALSE(f.sourceRef); }},
        {R"({"name":"x","startedAt":"2026-03-14T09:05:00+01:00","sourceRef":{"sourceId":"notion","externalId":"p1","parentExternalId":5}})",
         [](const Folvin& f) {
             // An optional part of the wrong type is dropped alone; the missing externalId in the
             // case before loses the whole reference.
             ASSERT_TRUE(f.sourceRef);
             EXPECT_FALSE(f.sourceRef->parentExternalId);
             // The +01:00 offset is honored: 09:05 there is 08:05 UTC.
             EXPECT_EQ(f.startedAt, QDateTime(QDate(2026, 3, 14), QTime(8, 5), Qt::UTC));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto f = decode(c.json);
        ASSERT_TRUE(f);
        c.check(*f);
    }
}

TEST(VelledItemJson, FallbacksAndRequiredKeys)
{
    const auto item = VelledItem::fromJson(
        parse(R"({"id":"6f1c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f","title":"t","type":"pendingTask","done":"yes","note":4})"),
        DateForm::Iso8601, kNow);
    ASSERT_TRUE(item);
    // Only a JSON boolean sets done; the string "yes" leaves it false. The numeric note is dropped
    // the same way, without failing the item.
    EXPECT_FALSE(item->done);
    EXPECT_EQ(item->createdAt, kNow);
    EXPECT_FALSE(item->note);
    EXPECT_EQ(item->type, VelledItem::ItemType::pendingTask);

    // In turn: no id, an unreadable id, no title, no type. Unlike a Folvin, an item without an id
    // is refused rather than given a new one.
    for (const char* bad : {R"({"title":"t","type":"subtask"})",
                            R"({"id":"not-a-uuid","title":"t","type":"subtask"})",
                            R"({"id":"6f1c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f","type":"subtask"})",
                            R"({"id":"6f1c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f","title":"t"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(VelledItem::fromJson(parse(bad), DateForm::Iso8601, kNow));
    }
}

TEST(VelledItemJson, WritesOnlyPresentOptionals)
{
    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("t");
    item.type = VelledItem::ItemType::pendingTask;
    item.createdAt = kNow;
    // done is not optional and is written even when false.
    EXPECT_EQ(item.toJson(DateForm::Iso8601).keys(),
              (QStringList{QStringLiteral("createdAt"), QStringLiteral("done"), QStringLiteral("id"),
                           QStringLiteral("title"), QStringLiteral("type")}));
}

TEST(Folvin, EqualityIsExact)
{
    Folvin a = sample();
    // Filled by position, so adding or reordering members of VelledItem shifts these values.
    VelledItem sub{QUuid::createUuid(), QStringLiteral("s"), VelledItem::ItemType::subtask, a.id, {}, {}, false, kNow, {}, {}};
    a.subtasks = {sub};
    a.pauses = {{kNow, kNow.addSecs(5), PauseInterval::Kind::openEnded}, {kNow.addSecs(10), {}, PauseInterval::Kind::sleep}};
    // b is reset from a before each change below, so every inequality rests on one difference: a
    // nested flag, the order of the pauses, one millisecond.
    Folvin b = a;
    EXPECT_EQ(a, b);
    b.subtasks[0].done = true;
    EXPECT_NE(a, b);
    b = a;
    std::swap(b.pauses[0], b.pauses[1]);
    EXPECT_NE(a, b);
    b = a;
    b.startedAt = b.startedAt.addMSecs(1);
    EXPECT_NE(a, b);
}

TEST(Folvin, OpenPauseIsTheLastOpenOne)
{
    const QDateTime t = kNow;
    const PauseInterval closed{t, t.addSecs(1), PauseInterval::Kind::openEnded};
    const PauseInterval open1{t.addSecs(2), {}, PauseInterval::Kind::openEnded};
    const PauseInterval open2{t.addSecs(3), {}, PauseInterval::Kind::sleep};
    const struct {
        QList<PauseInterval> pauses;
        // Empty means not paused. With closed, open1, closed the answer is 1, so a closed pause at
        // the end doesn't hide the open one; with two open it is again 1, the later.
        std::optional<qsizetype> index;
    } cases[] = {
        {{}, std::nullopt},
        {{closed, closed}, std::nullopt},
        {{closed, open1, closed}, 1},
        {{open1, open2}, 1},
    };
    for (const auto& c : cases) {
        Folvin f = sample();
        f.pauses = c.pauses;
        EXPECT_EQ(f.openPauseIndex(), c.index);
        EXPECT_EQ(f.isPaused(), c.index.has_value());
    }
}

} // namespace
