/*
 * Checks the pieces that task sources share: candidate identity and title matching, the error type
 * with its user texts, fetching through a source, and the parsing of reference ids and dates. A
 * scripted source stands in for a real one, so a fetch can be followed from the query text to
 * either a list or a classified error. The parsing tests state which input is refused, and refusal
 * is reported as nullopt. The date tests also tie reading to writing, so that a date that was
 * accepted can be written and read again.
 */
#include "core/Folvin.h"
#include "core/JsonDates.h"
#include "core/SourceReferenceForms.h"
#include "core/TaskSource.h"
#include "support/AwaitTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// Identity and equality are different things here: id() joins the source and the external id,
// while == also looks at the remaining fields, such as the section rank.
TEST(TaskCandidate, IdentityAndEquality)
{
    // The external id contains a colon itself, and id() keeps it as it is: "notion" and "p:1" give
    // "notion:p:1". Splitting such an id has to stop at the first colon.
    TaskCandidate a{QStringLiteral("p:1"), QStringLiteral("notion"), QStringLiteral("T"), {}, {}, {}, 0, {}};
    TaskCandidate b = a;
    b.sourceId = QStringLiteral("notion-page");
    EXPECT_EQ(a.id(), QStringLiteral("notion:p:1"));
    EXPECT_NE(a.id(), b.id());
    TaskCandidate c = a;
    c.sectionRank = 1;
    EXPECT_NE(a, c);
    TaskCandidate d = a;
    // Assigning a null QString fills the optional, so context now holds an empty text, whereas the
    // {} in `a` left it without a value.
    d.context = QString();
    EXPECT_NE(a, d); // absent differs from empty
    EXPECT_NE(qHash(a), qHash(d));
}

// The filters' match must say exactly what lowering the title and searching it says,
// including the letters whose lowered or folded forms leave ASCII or change length.
TEST(TaskCandidate, LowerContainsAgreesWithLoweringTheText)
{
    const QString texts[] = {QString(), QStringLiteral("Write the REPORT"), QStringLiteral("Café au lait"),
                             QStringLiteral("STRASSE und Straße"), QStringLiteral("İstanbul trip"),
                             QStringLiteral("5 \u212A run"), QStringLiteral("ſtyle guide"), QStringLiteral("日本 plan")};
    const QString queries[] = {QString(), QStringLiteral("report"), QStringLiteral("rep"), QStringLiteral("café"),
                               QStringLiteral("straße"), QStringLiteral("strasse"), QStringLiteral("i"),
                               QStringLiteral("istanbul"), QStringLiteral("k"), QStringLiteral("s"),
                               QStringLiteral("日本"), QStringLiteral("x")};
    for (const QString& text : texts) {
        for (const QString& query : queries) {
            // lowerContains expects a query that is already lowered and lowers only the text
            // itself. Lowering the query once outside lets a filter reuse it for many titles.
            const QString lowered = query.toLower();
            EXPECT_EQ(lowerContains(text, lowered), text.toLower().contains(lowered))
                << qPrintable(text) << " / " << qPrintable(lowered);
        }
    }
}

// The status code appears in the server text, but the delay of a rate limit does not. An unknown
// error shows its own text, and falls back to a general sentence if that text is empty.
TEST(SourceError, UserMessages)
{
    const struct {
        SourceError error;
        const char* text;
    } cases[] = {
        {SourceError::serverError(503), "Server hiccup (503) — try again in a moment."},
        {SourceError::rateLimited(30), "Too many requests — slow down and try again."},
        {SourceError::schemaUnreadable(QStringLiteral("no status")), "Couldn't read this source's structure — check Sources."},
        {SourceError::unknown(QStringLiteral("Board gone")), "Board gone"},
        {SourceError::unknown(QString()), "Something went wrong."},
        {SourceError::networkUnavailable(), "Couldn't reach the internet — your other tasks are still here."},
        {SourceError::authExpired(), "Connection expired — reconnect in Sources."},
        {SourceError::permissionDenied(), "Permission not granted — open Sources to allow access."},
        {SourceError::notConfigured(), "Not set up yet — add it in Sources."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.userMessage(), QString::fromUtf8(c.text));
    // The delay counts for equality even though the user message leaves it out, and a missing
    // delay differs from a given one.
    EXPECT_NE(SourceError::rateLimited(), SourceError::rateLimited(5));
    EXPECT_EQ(SourceError::rateLimited(), SourceError::rateLimited());
}

// Turns whatever was thrown into a SourceError. A failed lookup and a timeout become
// networkUnavailable, a TLS failure keeps its own text because it is not a missing connection, and
// a SourceError passes through unchanged.
TEST(SourceError, Classify)
{
    // The generic parameter keeps the static type of the error, so make_exception_ptr stores a
    // TransportError as such. A parameter of type std::exception would slice it and lose the
    // network code.
    auto classify = [](auto error) { return SourceError::classify(std::make_exception_ptr(error)); };
    EXPECT_EQ(classify(TransportError(QNetworkReply::HostNotFoundError, QStringLiteral("x"))),
              SourceError::networkUnavailable());
    EXPECT_EQ(classify(TransportError(QNetworkReply::TimeoutError, QStringLiteral("x"))),
              SourceError::networkUnavailable());
    EXPECT_EQ(classify(TransportError(QNetworkReply::SslHandshakeFailedError, QStringLiteral("TLS failed"))),
              SourceError::unknown(QStringLiteral("TLS failed")));
    EXPECT_EQ(classify(std::runtime_error("Card is archived")), SourceError::unknown(QStringLiteral("Card is archived")));
    EXPECT_EQ(classify(SourceError::authExpired()), SourceError::authExpired());
    // An exception with empty text still leads to a readable message, because userMessage replaces
    // the empty text of an unknown error.
    EXPECT_EQ(classify(std::runtime_error("")).userMessage(), QStringLiteral("Something went wrong."));
}

// A TaskSource whose answer comes from a function given by the test. The function may return a
// list or throw, and a throw takes the same route as a failure inside a real source's coroutine.
class ScriptedSource final : public TaskSource {
public:
    explicit ScriptedSource(std::function<QList<TaskCandidate>(const QString&)> fn)
        : TaskSource(QStringLiteral("obsidian"), QStringLiteral("Obsidian"))
        , m_fn(std::move(fn))
    {
    }
    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override
    {
        co_return SourceAuthorizationStatus::authorized;
    }
    // The query is taken by value, so the coroutine frame owns the text and it stays valid even if
    // the caller's string is gone by the time the body runs.
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override { co_return m_fn(matching); }

private:
    std::function<QList<TaskCandidate>(const QString&)> m_fn;
};

TEST(TaskSource, FetchCandidatesCarriesTheListOrOneError)
{
    // Puts the query into the title, so finding "call" in the result proves that the text went
    // through fetchCandidates to candidates.
    ScriptedSource ok([](const QString& text) {
        return QList<TaskCandidate>{{QStringLiteral("1"), QStringLiteral("obsidian"), text, {}, {}, {}, 0, {}}};
    });
    const auto good = test::awaitTask(ok.fetchCandidates(QStringLiteral("call")));
    // Two layers are unwrapped here: first whether awaitTask produced a result, then whether that
    // result is a list or an error. The order matters, because the inner one is reached through
    // the outer.
    ASSERT_TRUE(good);
    ASSERT_TRUE(good->has_value());
    EXPECT_EQ((*good)->first().title, QStringLiteral("call"));

    ScriptedSource offline([](const QString&) -> QList<TaskCandidate> {
        throw TransportError(QNetworkReply::TemporaryNetworkFailureError, QStringLiteral("offline"));
    });
    // The exception thrown in candidates must not escape from fetchCandidates. It arrives as the
    // error value, classified as in the test above.
    const auto bad = test::awaitTask(offline.fetchCandidates(QString()));
    ASSERT_TRUE(bad);
    ASSERT_FALSE(bad->has_value());
    EXPECT_EQ(bad->error(), SourceError::networkUnavailable());
}

// Leading bars are skipped, the text is split at the next bar, and the rest is kept whole. So
// "||a|b" gives a and b, while "a||b" gives a and "|b". If either part is missing, as in "board|"
// or "|list", there is no pair.
TEST(SourceReferenceForms, SplitPairId)
{
    using Pair = std::optional<std::pair<QString, QString>>;
    auto pair = [](const char* a, const char* b) { return Pair(std::make_pair(QString::fromUtf8(a), QString::fromUtf8(b))); };
    const struct {
        const char* text;
        Pair expected;
    } cases[] = {
        {"board|list", pair("board", "list")},
        {"board", std::nullopt},
        {"board|", std::nullopt},
        {"|list", std::nullopt},
        {"a||b", pair("a", "|b")},
        {"a|b|c", pair("a", "b|c")},
        {"|a|b", pair("a", "b")},
        {"||a|b", pair("a", "b")},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitPairId(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(SourceReferenceForms, NotionBlockId)
{
    // Both a null Folvin and one without a source reference are accepted and give nothing, so
    // callers need no check of their own.
    EXPECT_EQ(notionBlockId(nullptr), std::nullopt);
    Folvin f;
    EXPECT_EQ(notionBlockId(&f), std::nullopt);
    for (const QString& source : {sourceids::trello, sourceids::reminders, sourceids::obsidian}) {
        f.sourceRef = SourceReference{source, QStringLiteral("x"), {}};
        EXPECT_EQ(notionBlockId(&f), std::nullopt);
    }
    // Both Notion kinds qualify, and the result is the second field of the reference, "blk", not
    // the "db" after it.
    for (const QString& source : {sourceids::notion, sourceids::notionPage}) {
        f.sourceRef = SourceReference{source, QStringLiteral("blk"), QStringLiteral("db")};
        EXPECT_EQ(notionBlockId(&f), QStringLiteral("blk"));
    }
}

// An offset is required and is converted: 10:05 at +01:00 is the same moment as 09:05Z.
// Milliseconds are kept on reading.
TEST(JsonDates, Iso8601ReadsOffsetsAndFractionsAndRejectsGarbage)
{
    const QDateTime utc(QDate(2026, 3, 14), QTime(9, 5), Qt::UTC);
    EXPECT_EQ(fromIso8601(QStringLiteral("2026-03-14T09:05:00Z")), utc);
    EXPECT_EQ(fromIso8601(QStringLiteral("2026-03-14T10:05:00+01:00")), utc);
    EXPECT_EQ(fromIso8601(QStringLiteral("2026-03-14T09:05:00.250Z")), utc.addMSecs(250));
    // In order: no offset, a day that does not exist, a space in place of the T, plain words, an
    // hour past 23 and a truncated offset. None of them is repaired or guessed at.
    for (const char* bad : {"2026-03-14T09:05:00", "2026-02-30T09:05:00Z", "2026-03-14 09:05:00Z", "yesterday",
                            "2026-03-14T25:05:00Z", "2026-03-14T09:05:00+1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(fromIso8601(QString::fromUtf8(bad)), std::nullopt);
    }
    // Writing cuts off the fraction instead of rounding: 900 ms past 09:05:00 is still written as
    // 09:05:00Z.
    EXPECT_EQ(toIso8601(utc.addMSecs(900)), QStringLiteral("2026-03-14T09:05:00Z"));
}

// Both date forms take exactly the moments whose UTC year has four digits, so whatever
// is read can be written in the ISO 8601 form and read back.
TEST(JsonDates, OnlyMomentsInTheYears1To9999InUtcAreRead)
{
    struct Case {
        QJsonValue value;
        DateForm form;
        bool read;
    };
    // 2000 Gregorian years are five cycles of 146097 days, 730485 days in total, and times 86400
    // that is 63113904000 seconds before 2001.
    const double year1 = -63113904000.0; // 0001-01-01T00:00:00Z in seconds since 2001
    // The first term counts from 1970. Subtracting the seconds from 1970 to 2001 moves it to the
    // reference date that this form uses. This is the first moment that is out of range.
    const double after9999 = 253402300800.0 - 978307200.0; // 10000-01-01T00:00:00Z
    // The limit applies to the UTC moment, not to the year as written. 00:30 at +01:00 on the
    // first day of year 1 is 23:30Z on the day before, and 23:59:59 at -01:00 on the last day of
    // 9999 is already in year 10000.
    const Case cases[] = {
        {QStringLiteral("0001-01-01T00:00:00Z"), DateForm::Iso8601, true},
        {QStringLiteral("0001-01-01T00:30:00+01:00"), DateForm::Iso8601, false},
        {QStringLiteral("9999-12-31T23:59:59Z"), DateForm::Iso8601, true},
        {QStringLiteral("9999-12-31T23:59:59.999Z"), DateForm::Iso8601, true},
        {QStringLiteral("9999-12-31T23:59:59-01:00"), DateForm::Iso8601, false},
        {year1, DateForm::ReferenceSeconds, true},
        {year1 - 0.001, DateForm::ReferenceSeconds, false},
        {after9999 - 0.001, DateForm::ReferenceSeconds, true},
        {after9999, DateForm::ReferenceSeconds, false},
    };
    for (const Case& c : cases) {
        // The value may be a string or a number, and a QJsonDocument holds an array or object,
        // hence the array around it.
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        const auto date = decodeDate(c.value, c.form);
        ASSERT_EQ(date.has_value(), c.read);
        if (date) {
            // The ISO form carries whole seconds, so the expected date drops its milliseconds:
            // 23:59:59.999Z comes back as 23:59:59Z. Rounding up instead would push that date into
            // year 10000, where it could not be read.
            EXPECT_EQ(decodeDate(encodeDate(*date, DateForm::Iso8601), DateForm::Iso8601), date->addMSecs(-date->time().msec()));
        }
    }
}

} // namespace
