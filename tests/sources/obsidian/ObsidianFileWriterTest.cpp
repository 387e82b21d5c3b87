/*
 * Checks the editing of Markdown notes on two levels. An edit works on a list of lines in memory:
 * splitLines makes the list, the edit changes it or throws, and joinLines restores the text with
 * its line endings. The writer's modify puts the same steps around a file, replaces the note only
 * if it did not change meanwhile, and otherwise runs the edit again on the new text. Tasks are
 * found by the "^" marker at the end of their line, so most edits take an id rather than a line
 * number.
 */
#include "sources/obsidian/ObsidianBlockID.h"
#include "sources/obsidian/ObsidianFileWriter.h"
#include "sources/obsidian/ObsidianNoteFile.h"
#include "sources/obsidian/ObsidianText.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velled;
using W = velled::ObsidianFileWriter;
using Kind = velled::ObsidianFileError::Kind;

namespace {

// A fixed time makes the generated ids predictable up to their last two characters: they start
// with vl-240501-093012-.
const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 12), Qt::LocalTime);

// Generated ids read as "vl-N", so expectations can be written out.
QString masked(QString text)
{
    // Matches only the generated form, six digits, six digits and two characters. Ids written by
    // hand in the cases, such as vl-A or abc, stay readable and are compared exactly.
    static const QRegularExpression generated(QStringLiteral("vl-\\d{6}-\\d{6}-[0-9a-z]{2}"));
    return text.replace(generated, QStringLiteral("vl-N"));
}

// A note last saved long ago: the writer has no reason to wait for another editor.
QString aged(const QString& path)
{
    // The first entry is the access time, the second the modification time. Since both are fixed,
    // a note written twice through this helper has the same modification time each time.
    const struct timespec times[2] = {{1714548612, 0}, {1714548612, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    return path;
}

// Runs an edit without a file: split, edit, join, then mask. An exception from the edit passes
// through to the caller.
QString applied(const QString& text, const W::Edit& edit)
{
    QStringList lines = ObsidianText::splitLines(text);
    edit(lines);
    return masked(ObsidianText::joinLines(lines));
}

// Expects text with plain LF endings. Text that already has CR LF would end up with two CRs before
// each LF.
QString crlf(QString text) { return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

// The expected text is in masked form, with vl-N in place of a generated id.
struct EditCase {
    const char* name;
    QString before;
    W::Edit edit;
    QString after;
};

// Every case also runs on the CR LF form of its note and must give the CR LF form of
// its result.
TEST(ObsidianLineEdits, ChangeExactlyWhatTheyMean)
{
    // The factories below copy their arguments into the returned edit, because it is stored in the
    // table and runs long after the factory call has ended.
    const auto markDone = [](QString id, QStringList subtasks, std::optional<QString> note) {
        return [=](QStringList& l) { W::markDone(l, id, subtasks, note); };
    };
    const auto child = [](QString parent, QString title) {
        return [=](QStringList& l) { W::insertChildTask(l, parent, title, kNow); };
    };
    const auto followUps = [](QStringList titles) { return [=](QStringList& l) { W::insertUnderFollowUps(l, titles); }; };
    const auto append = [](QString line) { return [=](QStringList& l) { W::appendLine(l, line); }; };
    // The index only says where the task is thought to be, and the title confirms it. If the line
    // there does not match, a single matching line elsewhere is stamped instead, and a marker
    // already on the line is kept.
    const auto stamp = [](qsizetype index, QString title) {
        return [=](QStringList& l) { W::ensureMarker(l, index, title, kNow); };
    };

    // In the first case vl-A is ticked and loses its marker, and vl-B loses its marker but stays
    // unticked. The note's bullets go after the last line of the subtree, before the blank line.
    // New children copy the indentation of the first child; without one they take the parent's own
    // plus a tab, so "  - [/] T" gets "  \t- n". Markers not made by this program, such as ^abc,
    // survive, and a subtask id that is not in the note is ignored.
    const EditCase cases[] = {
        {"done with subtasks and a note",
         "- [ ] Write report ^vl-A\n\t- [ ] Outline ^vl-B\n\tSome text\n\n- [ ] Next",
         markDone("vl-A", {"vl-B"}, QStringLiteral("Done.\n  Sent it")),
         "- [x] Write report\n\t- [ ] Outline\n\tSome text\n\t- Done.\n\t\t- Sent it\n\n- [ ] Next"},
        {"done at the end of the note", "x\n  - [/] T ^vl-A", markDone("vl-A", {}, QStringLiteral("n")),
         "x\n  - [x] T\n  \t- n"},
        {"done with four-space children", "- [ ] T ^vl-A\n    - c\n- [ ] U",
         markDone("vl-A", {}, QStringLiteral("a\n  b\n\n")), "- [x] T\n    - c\n    - a\n      - b\n- [ ] U"},
        {"done without a note", "- [ ] T ^vl-A\n", markDone("vl-A", {"vl-missing"}, std::nullopt), "- [x] T\n"},
        {"done with a blank note", "- [ ] T ^vl-A", markDone("vl-A", {}, QStringLiteral("  \t")), "- [x] T"},
        {"done keeps a foreign marker", "- [ ] T ^abc", markDone("abc", {}, std::nullopt), "- [x] T ^abc"},
        {"child after the subtree", "# H\n- [ ] Call bank ^vl-A\n\n- [ ] Other", child("vl-A", "Ask about fees"),
         "# H\n- [ ] Call bank ^vl-A\n\t- [ ] Ask about fees ^vl-N\n\n- [ ] Other"},
        {"child follows the first child's indentation", "  - [ ] P ^vl-A\n    - [ ] c1\n      deep\n\n  - next",
         child("vl-A", "c2"), "  - [ ] P ^vl-A\n    - [ ] c1\n      deep\n    - [ ] c2 ^vl-N\n\n  - next"},
        {"set checked", "- [/] Half done ^vl-B", [](QStringList& l) { W::setChecked(l, "vl-B", true); },
         "- [x] Half done ^vl-B"},
        {"set unchecked", "- [x] Half done ^vl-B\n", [](QStringList& l) { W::setChecked(l, "vl-B", false); },
         "- [ ] Half done ^vl-B\n"},
        {"set checked leaves other list items", "* [ ] Star ^vl-B", [](QStringList& l) { W::setChecked(l, "vl-B", true); },
         "* [ ] Star ^vl-B"},
        {"remove task line", "a\n\t- [ ] s ^vl-B\n\t\t- kid\nb", [](QStringList& l) { W::removeTaskLine(l, "vl-B"); },
         "a\n\t\t- kid\nb"},
        {"remove the last line", "a\n- [ ] s ^vl-B", [](QStringList& l) { W::removeTaskLine(l, "vl-B"); }, "a"},
        {"remove marker", "- [ ] s ^vl-B  \nb", [](QStringList& l) { W::removeMarker(l, "vl-B"); }, "- [ ] s\nb"},
        {"stamp the expected line", "a\nb\nc\n- [ ] Task  \ne", stamp(3, "Task"), "a\nb\nc\n- [ ] Task ^vl-N\ne"},
        {"stamp reuses a marker", "- [ ] Task ^abc\n", stamp(0, "Task"), "- [ ] Task ^abc\n"},
        {"stamp follows a moved line", "new\n- [ ] Other\n- [ ] Task", stamp(1, "Task"),
         "new\n- [ ] Other\n- [ ] Task ^vl-N"},
        {"append after a final line break", "a\n", append("- [ ] Buy milk"), "a\n- [ ] Buy milk\n"},
        {"append without a final line break", "a\nb", append("- [ ] Buy milk"), "a\nb\n- [ ] Buy milk"},
        {"append to an empty note", "", append("- [ ] Buy milk"), "- [ ] Buy milk\n"},
        {"follow-ups heading added before the final line break", "- [ ] A\n", followUps({"t"}),
         "- [ ] A\n\n## Follow-ups\n- [ ] t\n"},
        {"follow-ups heading after a blank line already there", "- [ ] A\n\n", followUps({"t"}),
         "- [ ] A\n\n## Follow-ups\n- [ ] t\n"},
        {"follow-ups heading in an empty note", "", followUps({"t"}), "## Follow-ups\n- [ ] t\n"},
        {"follow-ups heading added after text", "x\ny", followUps({"t", "u"}), "x\ny\n\n## Follow-ups\n- [ ] t\n- [ ] u"},
        {"follow-ups in an existing section", "## Follow-ups\n- [ ] Old\n\n## Notes\ntext", followUps({"t"}),
         "## Follow-ups\n- [ ] Old\n- [ ] t\n\n## Notes\ntext"},
        {"follow-ups before a tag line", "## Follow-ups\n#tag\nx", followUps({"t"}), "## Follow-ups\n- [ ] t\n#tag\nx"},
        {"follow-ups section at the end keeps its blank lines", "## Follow-ups\n- [ ] Old\n\n", followUps({"t"}),
         "## Follow-ups\n- [ ] Old\n- [ ] t\n\n"},
        {"only the exact heading counts", "### Follow-ups\n## Follow-Ups\n  ## Follow-ups  \nz\n## Follow-ups\n",
         followUps({"t"}), "### Follow-ups\n## Follow-Ups\n  ## Follow-ups  \nz\n- [ ] t\n## Follow-ups\n"},
        {"a heading in fenced code is code", "```\n## Follow-ups\n```", followUps({"t"}),
         "```\n## Follow-ups\n```\n\n## Follow-ups\n- [ ] t"},
        {"a marker in fenced code is code", "```\n- [ ] T ^vl-A\n```\n- [ ] T ^vl-A",
         [](QStringList& l) { W::setChecked(l, "vl-A", true); }, "```\n- [ ] T ^vl-A\n```\n- [x] T ^vl-A"},
        {"titles stay on one line", "## Follow-ups", followUps({"a\nb\r\nc\u2028d"}),
         "## Follow-ups\n- [ ] a b c d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applied(c.before, c.edit), c.after);
        // A note without a line break has no CR LF form. Its input would be the same in both runs,
        // and breaks added to it would still be plain LF, which the converted expectation would
        // not match.
        if (c.before.contains(u'\n')) {
            SCOPED_TRACE("CR LF");
            EXPECT_EQ(applied(crlf(c.before), c.edit), crlf(c.after));
        }
    }
}

// No line ending is chosen for the note as a whole. Picking the most frequent one, or the first,
// would give one of these two edits the wrong ending.
TEST(ObsidianLineEdits, InsertedLinesTakeTheEndingOfTheLineTheyFollow)
{
    // A note of mixed endings: the new child follows a CR LF line, the bullets an LF one.
    EXPECT_EQ(masked(applied(QStringLiteral("- [ ] P ^vl-A\r\n- [ ] Q ^vl-B\n- [ ] R\n"),
                             [](QStringList& l) { W::insertChildTask(l, "vl-A", "kid", kNow); })),
              QStringLiteral("- [ ] P ^vl-A\r\n\t- [ ] kid ^vl-N\r\n- [ ] Q ^vl-B\n- [ ] R\n"));
    EXPECT_EQ(applied(QStringLiteral("- [ ] P ^vl-A\r\n- [ ] Q ^vl-B\n- [ ] R\n"),
                      [](QStringList& l) { W::markDone(l, "vl-B", {}, QStringLiteral("n")); }),
              QStringLiteral("- [ ] P ^vl-A\r\n- [x] Q\n\t- n\n- [ ] R\n"));
}

// A refused edit throws before it has changed the list, so a caller never has to undo half an
// edit.
TEST(ObsidianLineEdits, RefuseWithTheRightError)
{
    struct Case {
        const char* name;
        QString before;
        W::Edit edit;
        Kind kind;
    };
    // "Done twice" finds nothing because the first run took the marker away with it. Five lines
    // have the indexes 0 to 4, so 5 is already out of range. With a matching line on both sides of
    // the index neither is picked, since a guess could stamp the wrong task.
    const Case cases[] = {
        {"done twice", "- [x] T", [](QStringList& l) { W::markDone(l, "vl-A", {}, std::nullopt); }, Kind::taskNotFound},
        {"ids are case-sensitive", "- [ ] T ^vl-a", [](QStringList& l) { W::setChecked(l, "vl-A", true); },
         Kind::taskNotFound},
        {"remove a missing line", "x", [](QStringList& l) { W::removeTaskLine(l, "vl-A"); }, Kind::taskNotFound},
        {"remove a missing marker", "x", [](QStringList& l) { W::removeMarker(l, "vl-A"); }, Kind::taskNotFound},
        {"child of a missing parent", "x", [](QStringList& l) { W::insertChildTask(l, "vl-A", "t", kNow); },
         Kind::taskNotFound},
        {"stamp beyond the note", "a\nb\nc\nd\ne", [](QStringList& l) { W::ensureMarker(l, 5, "Task", kNow); },
         Kind::lineOutOfRange},
        {"stamp before the note", "a", [](QStringList& l) { W::ensureMarker(l, -1, "Task", kNow); }, Kind::lineOutOfRange},
        {"stamp a line that is no longer the task", "- [x] Task\n- [ ] Other",
         [](QStringList& l) { W::ensureMarker(l, 0, "Task", kNow); }, Kind::taskNotFound},
        {"stamp with two candidates", "- [ ] Task\nx\n- [ ] Task", [](QStringList& l) { W::ensureMarker(l, 1, "Task", kNow); },
         Kind::taskNotFound},
        {"stamp an indented task under another title", "\t- [ ] Task",
         [](QStringList& l) { W::ensureMarker(l, 0, "Other", kNow); }, Kind::taskNotFound},
        {"a marker in fenced code is text", "```\n- [ ] T ^vl-A\n```",
         [](QStringList& l) { W::setChecked(l, "vl-A", true); }, Kind::taskNotFound},
        {"stamp inside fenced code", "```\n- [ ] Task\n```", [](QStringList& l) { W::ensureMarker(l, 1, "Task", kNow); },
         Kind::taskNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = ObsidianText::splitLines(c.before);
        // Kept to compare after the throw. Qt's lists share their data until one is changed, so
        // this costs no deep copy when the edit refuses at once.
        const QStringList original = lines;
        try {
            c.edit(lines);
            // Records a failure without leaving the loop, so the remaining cases still run and are
            // reported.
            ADD_FAILURE() << "no error";
        } catch (const ObsidianFileError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
        EXPECT_EQ(lines, original);
    }
}

// Two leading spaces make one level: "a", "  b" and "    c " get one, two and three tabs. A single
// odd space makes no level and stays in the text, as in "\t-  - d". Blank lines and the CR are
// dropped, but the space after "c" is kept. When the base indentation is spaces, a level adds two
// spaces instead of a tab, so four become six.
TEST(ObsidianLineEdits, DoneNoteBulletsKeepLevelsAndText)
{
    EXPECT_EQ(W::doneNoteBullets(QStringLiteral("a\n  b\n    c \n\n - d\r\n"), QStringLiteral("\t")),
              (QStringList{"\t- a", "\t\t- b", "\t\t\t- c ", "\t-  - d"}));
    EXPECT_EQ(W::doneNoteBullets(QStringLiteral("a\n  b"), QStringLiteral("    ")),
              (QStringList{"    - a", "      - b"}));
    EXPECT_TRUE(W::doneNoteBullets(QStringLiteral(" \n\t\n"), QString()).isEmpty());
}

// The test framework makes a new fixture object for each test, so each one starts with an empty
// folder of its own.
class NoteFixture : public testing::Test {
protected:
    QString note(const QString& name, const QByteArray& bytes) { return aged(dir.write(name, bytes)); }
    QByteArray bytes(const QString& name) const { return dir.read(name); }
    // Lists temporary files anywhere below the folder. A vault is shared with other programs, so
    // neither a finished nor a failed write may leave one behind.
    QStringList leftovers() const
    {
        QStringList names;
        // Without the Hidden flag the iterator would skip names that start with a dot, and a
        // leftover with such a name would go unseen.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            if (name.endsWith(u".tmp"))
                names.append(name);
        }
        return names;
    }
    test::TempDir dir;
};

using ObsidianFileWrites = NoteFixture;

TEST_F(ObsidianFileWrites, KeepBomLineEndsAndModeAndChangeOnlyTheEditedLine)
{
    // A byte order mark, a two-byte letter, a four-byte emoji, CR LF endings and a blank last
    // line: each would show if decoding and encoding were not exact inverses.
    const QByteArray before = "\xEF\xBB\xBF# Caf\xC3\xA9\r\n- [ ] Task ^vl-A\r\n\tplain \xF0\x9F\x98\x80\r\n\r\n";
    const QString path = note(QStringLiteral("n.md"), before);
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // The bullet goes below the indented plain text, which belongs to the task, and above the
    // blank line, which does not.
    W::modify(path, [](QStringList& l) { W::markDone(l, "vl-A", {}, QStringLiteral("ok")); });
    EXPECT_EQ(bytes(QStringLiteral("n.md")),
              QByteArray("\xEF\xBB\xBF# Caf\xC3\xA9\r\n- [x] Task\r\n\tplain \xF0\x9F\x98\x80\r\n\t- ok\r\n\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask removes the file type bits and leaves the permissions. A replacement file gets
    // default permissions of its own, so the note's mode has to be carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(leftovers().isEmpty());
}

// Either the whole edit reaches the file or nothing does, whether the text can't be decoded or the
// edit itself refuses.
TEST_F(ObsidianFileWrites, LeaveTheNoteUntouchedOnEveryFailure)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        W::Edit edit;
        Kind kind;
    };
    // The first three hold bytes that strict UTF-8 forbids: a lead byte without its continuation,
    // a character encoded longer than needed, and half of a surrogate pair. A lenient decoder
    // would put replacement characters there and the save would destroy the original bytes, so the
    // note is refused although the task itself is readable.
    const Case cases[] = {
        {"not UTF-8", "- [ ] T ^vl-A\n\xC3\x28 latin", [](QStringList& l) { W::setChecked(l, "vl-A", true); },
         Kind::notUtf8},
        {"overlong encoding", "- [ ] T ^vl-A \xC0\xAF", [](QStringList& l) { W::setChecked(l, "vl-A", true); },
         Kind::notUtf8},
        {"encoded surrogate", "- [ ] T ^vl-A \xED\xA0\x80", [](QStringList& l) { W::setChecked(l, "vl-A", true); },
         Kind::notUtf8},
        {"edit refuses", "- [ ] T\n", [](QStringList& l) { W::setChecked(l, "vl-A", true); }, Kind::taskNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = note(QStringLiteral("n.md"), c.bytes);
        // Comparing the inode numbers shows that the file was not replaced at all, not even by a
        // copy with the same bytes.
        struct stat st1 {};
        ::stat(QFile::encodeName(path).constData(), &st1);
        try {
            W::modify(path, c.edit);
            ADD_FAILURE() << "no error";
        } catch (const ObsidianFileError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
        struct stat st2 {};
        ::stat(QFile::encodeName(path).constData(), &st2);
        EXPECT_EQ(bytes(QStringLiteral("n.md")), c.bytes);
        EXPECT_EQ(st1.st_ino, st2.st_ino);
    }
    try {
        // A missing note is an error for modify, even with an edit that does nothing. Creating a
        // note is left to the append functions.
        W::modify(dir.file(QStringLiteral("gone.md")), [](QStringList&) {});
        ADD_FAILURE() << "no error";
    } catch (const ObsidianFileError& e) {
        EXPECT_EQ(e.kind(), Kind::fileMissing);
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ObsidianFileWrites, ReapplyTheEditWhenAnotherEditorWritesMeanwhile)
{
    const QString path = note(QStringLiteral("n.md"), "- [ ] T ^vl-A\n");
    int runs = 0;
    // The other save goes through note(), which sets the same old modification time again, so the
    // change can't be noticed from that time alone. The second run gets freshly read lines that
    // include "theirs". An edit may therefore run more than once and must depend only on the lines
    // it is given.
    W::modify(path, [&](QStringList& lines) {
        // Another editor saves between our read and our replace, once.
        if (++runs == 1)
            note(QStringLiteral("n.md"), "- [ ] T ^vl-A\n- [ ] theirs\n");
        W::setChecked(lines, QStringLiteral("vl-A"), true);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(bytes(QStringLiteral("n.md")), QByteArray("- [x] T ^vl-A\n- [ ] theirs\n"));

    // A note that never holds still is left with the other editor's text.
    note(QStringLiteral("n.md"), "- [ ] T ^vl-A\n");
    runs = 0;
    try {
        W::modify(path, [&](QStringList& lines) {
            ++runs;
            // The added run of "#" grows each time, so the file differs from what was just read on
            // each attempt.
            note(QStringLiteral("n.md"), QByteArray("- [ ] T ^vl-A\nrun ") + QByteArray(runs, '#') + "\n");
            W::setChecked(lines, QStringLiteral("vl-A"), true);
        });
        ADD_FAILURE() << "no error";
    } catch (const ObsidianFileError& e) {
        EXPECT_EQ(e.kind(), Kind::keptChanging);
    }
    // The writer gives up after four attempts. The note then holds what the other editor wrote
    // during the fourth, hence "run ####" and an unticked task.
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(bytes(QStringLiteral("n.md")), QByteArray("- [ ] T ^vl-A\nrun ####\n"));
    EXPECT_TRUE(leftovers().isEmpty());
}

// The link has to be resolved before the file is replaced. Putting a new file at the link's own
// path would turn the link into a regular file and leave the real note unedited.
TEST_F(ObsidianFileWrites, EditTheTargetOfASymlinkAndKeepTheLink)
{
    const QString target = note(QStringLiteral("real/n.md"), "- [ ] T ^vl-A");
    const QString link = dir.file(QStringLiteral("link.md"));
    ASSERT_TRUE(QFile::link(target, link));
    W::modify(link, [](QStringList& l) { W::setChecked(l, "vl-A", true); });
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytes(QStringLiteral("real/n.md")), QByteArray("- [x] T ^vl-A"));
}

TEST_F(ObsidianFileWrites, AppendTaskCreatesOrExtendsTheNote)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        QString after;
    };
    // A note that did not exist is created without a final line break, while an existing empty one
    // gets it. Otherwise the note keeps the ending it had. ID stands for the returned id, which is
    // filled in below.
    const Case cases[] = {
        {"missing note and folders", std::nullopt, "- [ ] Buy milk ^ID"},
        {"final line break", QByteArray("a\n"), "a\n- [ ] Buy milk ^ID\n"},
        {"no final line break", QByteArray("a"), "a\n- [ ] Buy milk ^ID"},
        {"empty note", QByteArray(""), "- [ ] Buy milk ^ID\n"},
        {"CR LF note", QByteArray("a\r\nb"), "a\r\nb\r\n- [ ] Buy milk ^ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir vault;
        const QString path = vault.file(QStringLiteral("Daily/2024/n.md"));
        if (c.before)
            aged(vault.write(QStringLiteral("Daily/2024/n.md"), *c.before));
        const QString id = W::appendTask(path, QStringLiteral("  Buy milk  "), kNow);
        // Only the start can be checked, because the last two characters are not fixed by the
        // time.
        EXPECT_TRUE(id.startsWith(u"vl-240501-093012-"));
        EXPECT_EQ(QString::fromUtf8(vault.read(QStringLiteral("Daily/2024/n.md"))),
                  QString(c.after).replace(QStringLiteral("ID"), id));
    }

    test::TempDir vault;
    const QString path = vault.file(QStringLiteral("sub/n.md"));
    // A title that is blank after trimming is refused before the file is created. A line break
    // counts as blank here, but between words it becomes a space, as the folded title below shows.
    for (const QString& blank : {QStringLiteral(" \t "), QStringLiteral("\n")}) {
        try {
            W::appendTask(path, blank, kNow);
            ADD_FAILURE() << "no error";
        } catch (const ObsidianFileError& e) {
            EXPECT_EQ(e.kind(), Kind::emptyTitle);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    const QString folded = W::appendTask(path, QStringLiteral("two\nlines"), kNow);
    EXPECT_EQ(vault.read(QStringLiteral("sub/n.md")), (QStringLiteral("- [ ] two lines ^") + folded).toUtf8());
}

TEST_F(ObsidianFileWrites, AppendFollowUpsCreatesTheSectionOrDoesNothing)
{
    const QString path = dir.file(QStringLiteral("a/b/n.md"));
    // Blank titles are dropped first. If none is left there is nothing to write, and not even the
    // missing folders are created.
    W::appendFollowUps(path, {QStringLiteral(" \n"), QString()});
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("a"))));

    // A new note gets the heading and a final line break, unlike one created by appendTask.
    W::appendFollowUps(path, {QStringLiteral(" a "), QString(), QStringLiteral("\n")});
    EXPECT_EQ(bytes(QStringLiteral("a/b/n.md")), QByteArray("## Follow-ups\n- [ ] a\n"));
    // The heading is now found, so the task joins the existing section instead of starting a
    // second one.
    W::appendFollowUps(path, {QStringLiteral("b\nc")});
    EXPECT_EQ(bytes(QStringLiteral("a/b/n.md")), QByteArray("## Follow-ups\n- [ ] a\n- [ ] b c\n"));
}

TEST_F(ObsidianFileWrites, AddChildTaskReturnsTheNewIdAndChecksTheTitle)
{
    const QString path = note(QStringLiteral("n.md"), "- [ ] P ^vl-A\n");
    // The title is trimmed, and the returned id is the one written to the file, so the caller can
    // find the child again by it.
    const QString id = W::addChildTask(path, QStringLiteral("vl-A"), QStringLiteral("\tkid "), kNow);
    EXPECT_EQ(bytes(QStringLiteral("n.md")), (QStringLiteral("- [ ] P ^vl-A\n\t- [ ] kid ^") + id + "\n").toUtf8());
    try {
        W::addChildTask(path, QStringLiteral("vl-A"), QStringLiteral(" \t"), kNow);
        ADD_FAILURE() << "no error";
    } catch (const ObsidianFileError& e) {
        EXPECT_EQ(e.kind(), Kind::emptyTitle);
    }
}

// An existing note gives false rather than an exception, and its content is kept. That makes the
// call fit for creating a note another program may be creating at the same moment.
TEST_F(ObsidianFileWrites, CreateExclusivelyNeverReplaces)
{
    const QString path = note(QStringLiteral("n.md"), "theirs");
    EXPECT_FALSE(ObsidianNoteFile::createExclusively(path, "ours"));
    EXPECT_EQ(bytes(QStringLiteral("n.md")), QByteArray("theirs"));
    // A link to nothing counts as taken, although an existence check that follows links would call
    // the path free. Writing through it would create nowhere.md, which the check below rules out.
    const QString dangling = dir.file(QStringLiteral("dangling.md"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere.md")), dangling));
    EXPECT_FALSE(ObsidianNoteFile::createExclusively(dangling, "ours"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("nowhere.md"))));
    EXPECT_TRUE(ObsidianNoteFile::createExclusively(dir.file(QStringLiteral("new.md")), "ours"));
    EXPECT_EQ(bytes(QStringLiteral("new.md")), QByteArray("ours"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ObsidianFileWrites, HandleLargeNotes)
{
    // The task sits behind 200000 others, so the whole note has to be split, searched and joined
    // again, and each line in front of it must come back unchanged.
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
        big += "- [ ] line " + QByteArray::number(i) + "\n";
    big += "- [ ] Target ^vl-A\n";
    const QString path = note(QStringLiteral("big.md"), big);
    W::modify(path, [](QStringList& l) { W::setChecked(l, "vl-A", true); });
    QByteArray expected = big;
    expected.replace("- [ ] Target ^vl-A", "- [x] Target ^vl-A");
    EXPECT_EQ(bytes(QStringLiteral("big.md")), expected);
}

TEST(ObsidianLineEdits, StampsANestedChildTaskInPlace)
{
    // Subgoals picked before a start are nested task lines; they get their marker where they are.
    QStringList lines = ObsidianText::splitLines(QStringLiteral("- [ ] Parent\n\t- [ ] Child\n- [ ] Next"));
    // The title is compared without the indentation, so the nested line matches "Child". The
    // marker is added at its end and the leading tab stays.
    const QString id = W::ensureMarker(lines, 1, QStringLiteral("Child"), kNow);
    EXPECT_EQ(lines[1], QStringLiteral("\t- [ ] Child ^") + id);
    EXPECT_EQ(lines[0], QStringLiteral("- [ ] Parent"));
    EXPECT_EQ(lines[2], QStringLiteral("- [ ] Next"));
}

TEST(ObsidianLineEdits, NeverIssueAnIdTwiceInANoteEvenAfterItsMarkerWasRemoved)
{
    // Children made and removed again within one second: only the record of issued ids
    // keeps them apart (400 draws from that second's 1296 ids would repeat one for sure).
    ObsidianBlockID::IssuedIds issued;
    const QString note = QStringLiteral("/vault/n.md");
    QStringList lines = ObsidianText::splitLines(QStringLiteral("- [ ] Parent ^vl-P\n"));
    QSet<QString> seen;
    for (int i = 0; i < 400; ++i) {
        // The issued ids are passed in because the note alone can't tell: each child is removed at
        // the end of its round, and its marker goes with it.
        const QString id = W::insertChildTask(lines, QStringLiteral("vl-P"), QStringLiteral("Child"), kNow,
                                              issued.of(note));
        // Has to happen before the next draw. An id that is not recorded would be free again as
        // soon as its line is gone.
        issued.add(note, id);
        ASSERT_FALSE(seen.contains(id)) << id.toStdString();
        seen.insert(id);
        W::removeTaskLine(lines, id);
    }
    // After 400 rounds of adding and removing, the note must be back to its first text, with no
    // blank line or changed ending left over.
    EXPECT_EQ(lines, ObsidianText::splitLines(QStringLiteral("- [ ] Parent ^vl-P\n")));
    EXPECT_TRUE(issued.of(QStringLiteral("/vault/other.md")).isEmpty()) << "another note has ids of its own";

    // A second whose ids are all taken gives way to the next one.
    QSet<QString> all;
    const QString alphabet = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    for (const QChar a : alphabet) {
        for (const QChar b : alphabet)
            all.insert(QStringLiteral("vl-240501-093012-") + a + b);
    }
    // All 36 times 36, or 1296, endings of second 12 are taken, so the id moves on to second 13.
    // The time in an id can thus be later than the time passed in, and must not be read as the
    // exact moment of creation.
    EXPECT_TRUE(ObsidianBlockID::generateUnique(kNow, {}, all).startsWith(u"vl-240501-093013-"));
}

} // namespace
