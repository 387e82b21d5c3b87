/*
 * Checks the reading and writing of Obsidian task lines, headings, block id markers and task
 * references against fixed tables of input and expected result. In the tables, an empty optional
 * or a null id means that the text must be rejected or carry no marker. Raw text goes through the
 * public parser functions, and the values that come back are compared field by field or as a
 * whole. One test instead feeds pseudo-random lines both to the low-level matchers and to regular
 * expressions, and requires the two to agree. The tests share no mutable state, so they can run in
 * any order.
 */
#include "sources/obsidian/ObsidianBlockID.h"
#include "sources/obsidian/ObsidianMarkdownParser.h"
#include "sources/obsidian/ObsidianTaskRef.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velled;
namespace P = velled::ObsidianMarkdownParser;

namespace {

// A row without a task is a line that must produce no task at all.
struct TaskCase {
    const char16_t* line;
    std::optional<ObsidianTaskLine> task;
};

TEST(ObsidianParser, ReadsTaskLinesByTheGrammar)
{
    // The values of a task are line index, indent, box character, title and block id. Indent
    // counts characters, so space, tab, space gives 3. The marker is looked for only in the text
    // after the box: in "- [ ] ^abc" nothing stands before the caret there, so "^abc" stays the
    // title and no id is set.
    const TaskCase cases[] = {
        {u"- [ ] Buy milk", ObsidianTaskLine{0, 0, u' ', QStringLiteral("Buy milk"), std::nullopt}},
        {u"\t- [x] Call back ^vl-240501-093012-k7",
         ObsidianTaskLine{0, 1, u'x', QStringLiteral("Call back"), QStringLiteral("vl-240501-093012-k7")}},
        {u"- [ ] Pay rent   ^abc", ObsidianTaskLine{0, 0, u' ', QStringLiteral("Pay rent"), QStringLiteral("abc")}},
        {u"- [ ] ^abc", ObsidianTaskLine{0, 0, u' ', QStringLiteral("^abc"), std::nullopt}},
        {u" \t - [/] Half", ObsidianTaskLine{0, 3, u'/', QStringLiteral("Half"), std::nullopt}},
        {u"- [!] a", ObsidianTaskLine{0, 0, u'!', QStringLiteral("a"), std::nullopt}},
        {u"- [>] a", ObsidianTaskLine{0, 0, u'>', QStringLiteral("a"), std::nullopt}},
        {u"- [-] a", ObsidianTaskLine{0, 0, u'-', QStringLiteral("a"), std::nullopt}},
        {u"- [X] a", ObsidianTaskLine{0, 0, u'X', QStringLiteral("a"), std::nullopt}},
        // A no-break space and an ideographic space are white space for the title.
        {u"- [ ] \u00a0Wide\u3000", ObsidianTaskLine{0, 0, u' ', QStringLiteral("Wide"), std::nullopt}},
        // A CR that ends the line is no part of the title or the id.
        {u"- [ ] Crlf ^id-1\r", ObsidianTaskLine{0, 0, u' ', QStringLiteral("Crlf"), QStringLiteral("id-1")}},
        {u"- [ ]", std::nullopt},
        {u"- [ ]    ", std::nullopt},
        {u"- [ ] \u00a0", std::nullopt},
        {u"-[ ] a", std::nullopt},
        {u"- [?] a", std::nullopt},
        {u"* [ ] a", std::nullopt},
        {u"1. [ ] a", std::nullopt},
        {u"\u00a0- [ ] a", std::nullopt},
        // "." stops at a line terminator; "$" accepts only one at the very end.
        {u"- [ ] a\u2028b", std::nullopt},
        {u"- [ ] a\u2028", ObsidianTaskLine{0, 0, u' ', QStringLiteral("a"), std::nullopt}},
        // The CR of a CR LF note is set aside before matching, whatever precedes it.
        {u"- [ ] a\r\r", ObsidianTaskLine{0, 0, u' ', QStringLiteral("a"), std::nullopt}},
        {u"- [ ] a\u2028\r", ObsidianTaskLine{0, 0, u' ', QStringLiteral("a"), std::nullopt}},
        {u"- [ ] a\u0085", ObsidianTaskLine{0, 0, u' ', QStringLiteral("a"), std::nullopt}},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        SCOPED_TRACE(line.toStdString());
        const auto tasks = P::parseTasks(line);
        if (!c.task) {
            EXPECT_TRUE(tasks.isEmpty());
            continue;
        }
        // This has to be an ASSERT, because indexing an empty list on the next line would be
        // invalid.
        ASSERT_EQ(tasks.size(), 1);
        EXPECT_EQ(tasks[0], *c.task);
    }
}

TEST(ObsidianParser, NumbersLinesAndSkipsFencedCode)
{
    // Indexes are zero-based, and the newline at the end adds no second task.
    EXPECT_EQ(P::parseTasks(u"- [ ] a\n").first().lineIndex, 0);
    const QString note = QStringLiteral("# Top\n"
                                        "- [ ] one\n"
                                        "  ```js\n"
                                        "- [ ] in code\n"
                                        "# not a heading\n"
                                        "~~~~\n" // a tilde line closes a backtick fence
                                        "- [ ] two\n"
                                        "~~~\n"
                                        "- [ ] open fence hides the rest\n");
    const auto tasks = P::parseTasks(note);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].lineIndex, 1);
    EXPECT_EQ(tasks[1].title, QStringLiteral("two"));
    EXPECT_EQ(tasks[1].lineIndex, 6);
    const auto headings = P::parseHeadings(note);
    ASSERT_EQ(headings.size(), 1);
    // The outer parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into extra macro arguments.
    EXPECT_EQ(headings[0], (ObsidianHeading{0, 1, QStringLiteral("Top")}));

    // CR LF notes read exactly like LF notes.
    QString crlf = note;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // Whole lists are compared, so a stray CR in a title or a shifted line index would fail here.
    EXPECT_EQ(P::parseTasks(crlf), tasks);
    EXPECT_EQ(P::parseHeadings(crlf), headings);
}

TEST(ObsidianParser, ReadsHeadingsByTheGrammar)
{
    struct Case {
        const char16_t* line;
        std::optional<std::pair<int, QString>> heading;
    };
    // At least one white space character and one more character must follow the hashes. With "#  "
    // the second space serves as the text and is then trimmed to an empty heading, while "# " has
    // nothing left for the text and is no heading.
    const Case cases[] = {
        {u"## Plan  ", std::pair{2, QStringLiteral("Plan")}},
        {u"#  ", std::pair{1, QString()}},
        {u"#  \r", std::pair{1, QString()}},
        {u"###### Six", std::pair{6, QStringLiteral("Six")}},
        {u"#\tTabbed\t", std::pair{1, QStringLiteral("Tabbed")}},
        {u"# Plan\r", std::pair{1, QStringLiteral("Plan")}},
        {u"#\u3000Ideographic", std::pair{1, QStringLiteral("Ideographic")}},
        {u"# a # b", std::pair{1, QStringLiteral("a # b")}},
        {u"# ", std::nullopt},
        {u"# \r", std::nullopt},
        {u"#", std::nullopt},
        {u"####### Seven", std::nullopt},
        {u"#tag", std::nullopt},
        {u" # Indented", std::nullopt},
        {u"# a\u0085b", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        SCOPED_TRACE(line.toStdString());
        const auto headings = P::parseHeadings(line);
        if (!c.heading) {
            EXPECT_TRUE(headings.isEmpty());
            continue;
        }
        ASSERT_EQ(headings.size(), 1);
        EXPECT_EQ(headings[0].level, c.heading->first);
        EXPECT_EQ(headings[0].text, c.heading->second);
    }
}

// The hand-written matchers agree with a PCRE rendering of the patterns on ASCII lines,
// where both engines read "." and "$" the same way.
TEST(ObsidianParser, AgreesWithThePatternsOnAsciiLines)
{
    // The groups are indent, box character and the rest of the line. Only the rest is compared
    // below.
    const QRegularExpression task(QStringLiteral("^([ \\t]*)- \\[([ xX/\\->!])\\] (.*)$"));
    // The text group is lazy, so white space at the end falls to the last class instead of the
    // text.
    const QRegularExpression heading(QStringLiteral("^(#{1,6})[\\t\\n\\f\\r ]+(.+?)[\\t\\n\\f\\r ]*$"));
    const QRegularExpression marker(QStringLiteral("[\\t\\n\\f\\r ]\\^([A-Za-z0-9-]+)[\\t\\n\\f\\r ]*$"));
    const QString alphabet = QStringLiteral(" \t-[]xX/>!#^a1\r");
    // A fixed seed makes every run test the same lines, so a failure can be repeated.
    quint32 state = 12345;
    for (int n = 0; n < 20000; ++n) {
        QString line;
        // Lengths run from 0 to 11; the first is 12345 % 12 = 9.
        const int length = int(state % 12);
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            // The high bits are used because the low bits of such a generator repeat after short
            // periods.
            line.append(alphabet[int((state >> 16) % alphabet.size())]);
        }
        // This extra step moves the generator on even when the line is empty. Without it, a state
        // divisible by 12 would give length 0 forever.
        state = state * 1103515245u + 12345u;
        SCOPED_TRACE(line.toStdString());
        // Only the final CR may be a line end in PCRE's "$" as well; keep CRs there.
        if (line.indexOf(u'\r') >= 0 && line.indexOf(u'\r') != line.size() - 1)
            continue;
        // By default PCRE lets "$" match before a final LF but not before a final CR, so the CR is
        // swapped for an LF to give both sides the same line end.
        const QString forPcre = line.endsWith(u'\r') ? line.chopped(1) + QStringLiteral("\n") : line;

        const auto t = P::matchTask(line);
        const auto tm = task.match(forPcre);
        ASSERT_EQ(t.has_value(), tm.hasMatch());
        if (t) {
            EXPECT_EQ(t->rest.toString(), tm.captured(3));
        }

        const auto h = P::matchHeading(line);
        const auto hm = heading.match(forPcre);
        ASSERT_EQ(h.has_value(), hm.hasMatch());
        if (h) {
            // This is the text before trimming: for "#  " the pattern captures one space, whereas
            // parseHeadings reports an empty string.
            EXPECT_EQ(h->text.toString(), hm.captured(2));
        }

        // Here strip sees the whole line, whether or not it is a task.
        const auto s = ObsidianBlockID::strip(line);
        const auto sm = marker.match(forPcre);
        ASSERT_EQ(s.id.has_value(), sm.hasMatch());
        if (s.id) {
            EXPECT_EQ(*s.id, sm.captured(1));
        }
    }
}

TEST(ObsidianParser, NearestHeadingIsTheLastOneAbove)
{
    const QList<ObsidianHeading> headings{{0, 1, QStringLiteral("A")}, {3, 3, QStringLiteral("B")},
                                          {7, 2, QStringLiteral("C")}};
    EXPECT_EQ(P::nearestHeading({5, 0, u' ', QStringLiteral("t"), {}}, headings)->text, QStringLiteral("B"));
    // The heading must lie strictly above the task, so one on the same line is passed over.
    EXPECT_EQ(P::nearestHeading({3, 0, u' ', QStringLiteral("t"), {}}, headings)->text, QStringLiteral("A"));
    EXPECT_FALSE(P::nearestHeading({0, 0, u' ', QStringLiteral("t"), {}}, headings));
    EXPECT_FALSE(P::nearestHeading({4, 0, u' ', QStringLiteral("t"), {}}, {}));
}

TEST(ObsidianParser, RecognisesConflictCopies)
{
    EXPECT_TRUE(P::isConflictCopy(u"Today.sync-conflict-abc.md"));
    EXPECT_TRUE(P::isConflictCopy(u"Today (laptop's conflicted copy 2024-05-01).md"));
    EXPECT_TRUE(P::isConflictCopy(u"Today (laptop conflicted copy).md")) << "a closing parenthesis counts too";
    // Without an opening parenthesis the words are taken as an ordinary title.
    EXPECT_FALSE(P::isConflictCopy(u"Today conflicted copy.md"));
    EXPECT_FALSE(P::isConflictCopy(u"Today.SYNC-CONFLICT-abc.md"));
}

TEST(ObsidianBlockId, StripsStampsAndRemovesMarkers)
{
    struct Case {
        const char16_t* line;
        const char16_t* stripped;
        const char16_t* id; // nullptr: no marker
    };
    // Only a marker at the end of the line counts, and just one white space character before the
    // caret goes with it: of the three spaces after "Pay rent" two remain. White space after the
    // id is dropped, but a final U+0085 is kept. A line without a marker comes back unchanged.
    const Case stripCases[] = {
        {u"- [ ] Pay rent   ^abc", u"- [ ] Pay rent  ", u"abc"},
        {u"x ^a ^b", u"x ^a", u"b"},
        {u"x ^a b", u"x ^a b", nullptr},
        {u"x^a", u"x^a", nullptr},
        {u"x ^a-B-9\t \r", u"x", u"a-B-9"},
        {u"x ^a\u0085", u"x\u0085", u"a"},
        {u"x\u00a0^a", u"x", u"a"},
        {u" ^", u" ^", nullptr},
        {u"", u"", nullptr},
    };
    for (const auto& c : stripCases) {
        SCOPED_TRACE(QString::fromUtf16(c.line).toStdString());
        const auto s = ObsidianBlockID::strip(QString::fromUtf16(c.line));
        EXPECT_EQ(s.line, QString::fromUtf16(c.stripped));
        // The null check must come first, since a null id stands for no marker and not for an
        // empty id.
        EXPECT_EQ(s.id, c.id ? std::optional(QString::fromUtf16(c.id)) : std::nullopt);
    }

    const QString id = QStringLiteral("vl-240501-093012-k7");
    // Trailing white space is cut first, so exactly one space precedes the new marker. An existing
    // marker is replaced, even one with a foreign id.
    EXPECT_EQ(ObsidianBlockID::stamp(u"- [ ] Task  ", id), QStringLiteral("- [ ] Task ^") + id);
    EXPECT_EQ(ObsidianBlockID::stamp(u"- [ ] Task ^abc", id), QStringLiteral("- [ ] Task ^") + id);
    EXPECT_EQ(ObsidianBlockID::stamp(u"  \t", id), QStringLiteral("^") + id);
    // Stamping a blank line yields a bare "^id" with no space before it, and strip needs white
    // space there, so this id cannot be read back.
    EXPECT_FALSE(ObsidianBlockID::strip(ObsidianBlockID::stamp(u"", id)).id);

    // An id counts as own by its lower-case "vl-" start alone; the time part is not required.
    // Other lines keep even their trailing spaces.
    EXPECT_EQ(ObsidianBlockID::removeOwn(u"- [ ] T ^vl-1  "), QStringLiteral("- [ ] T"));
    EXPECT_EQ(ObsidianBlockID::removeOwn(u"- [ ] T ^abc"), QStringLiteral("- [ ] T ^abc"));
    EXPECT_EQ(ObsidianBlockID::removeOwn(u"- [ ] T ^VL-1"), QStringLiteral("- [ ] T ^VL-1"));
    EXPECT_EQ(ObsidianBlockID::removeOwn(u"no marker  "), QStringLiteral("no marker  "));
}

TEST(ObsidianBlockId, GeneratesOwnIdsFromTheLocalTime)
{
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 30, 12), Qt::LocalTime);
    const QRegularExpression shape(QStringLiteral("^vl-240501-093012-[0-9a-z]{2}$"));
    QSet<QString> seen;
    for (int i = 0; i < 400; ++i) {
        const QString id = ObsidianBlockID::generate(at);
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id.right(2));
    }
    // Both characters are drawn from the whole alphabet.
    EXPECT_GT(seen.size(), 300);

    // A new id is never one the note already carries.
    QStringList lines;
    // The second alphabet leaves out "z", so 36 * 35 = 1260 endings are taken and the 36 free ones
    // all end in "z".
    for (const QChar a : QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz"))
        for (const QChar b : QStringLiteral("0123456789abcdefghijklmnopqrstuvwxy"))
            lines.append(QStringLiteral("- [ ] t ^vl-240501-093012-") + a + b);
    // Repeated because a generator that ignored the lines would still hit a free ending once in 36
    // draws on average.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(ObsidianBlockID::generateUnique(at, lines).endsWith(u'z'));
}

TEST(ObsidianTaskRefs, ParseAtTheLastHash)
{
    using R = ObsidianTaskRef;
    struct Case {
        const char* text;
        std::optional<R> ref;
    };
    // The path may itself contain a hash or be empty. A line number is a signed 64-bit decimal
    // with an optional sign, and values one past either limit are rejected instead of wrapping.
    // The "L" is case-sensitive, and a block id may be empty.
    const Case cases[] = {
        {"notes/a#b.md#L12", R{QStringLiteral("notes/a#b.md"), R::Line{12}}},
        {"Daily/2024-05-01.md#^vl-240501-093012-k7",
         R{QStringLiteral("Daily/2024-05-01.md"), R::BlockId{QStringLiteral("vl-240501-093012-k7")}}},
        {"#L3", R{QString(), R::Line{3}}},
        {"x.md#L+7", R{QStringLiteral("x.md"), R::Line{7}}},
        {"x.md#L-3", R{QStringLiteral("x.md"), R::Line{-3}}},
        {"x.md#^", R{QStringLiteral("x.md"), R::BlockId{QString()}}},
        {"x.md#L9223372036854775807", R{QStringLiteral("x.md"), R::Line{std::numeric_limits<qint64>::max()}}},
        {"x.md#L-9223372036854775808", R{QStringLiteral("x.md"), R::Line{std::numeric_limits<qint64>::min()}}},
        {"x.md#L9223372036854775808", std::nullopt},
        {"x.md#L-9223372036854775809", std::nullopt},
        {"x.md", std::nullopt},
        {"x.md#L", std::nullopt},
        {"x.md#l3", std::nullopt},
        {"x.md#L 3", std::nullopt},
        {"x.md#L3x", std::nullopt},
        {"x.md#L+", std::nullopt},
        {"x.md#Q", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(R::parse(QString::fromUtf8(c.text)), c.ref);
        if (c.ref) {
            // References are compared instead of strings, because "L+7" is held as the number 7
            // and its plus sign is lost.
            EXPECT_EQ(R::parse(c.ref->toString()), c.ref);
        }
    }
    EXPECT_EQ(R::lineForm(QStringLiteral("a.md"), 4), QStringLiteral("a.md#L4"));
    EXPECT_EQ(R::blockForm(QStringLiteral("a.md"), QStringLiteral("x")), QStringLiteral("a.md#^x"));
}

} // namespace
