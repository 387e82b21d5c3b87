// Another program edits the note while the writer works on it, at each moment the writer
// could be caught out: its bytes always survive, and the writer's edit is made on them or
// reported.
#include "sources/obsidian/ObsidianFileWriter.h"
#include "sources/obsidian/ObsidianNoteFile.h"
#include "support/TempDir.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velled;
using W = velled::ObsidianFileWriter;
using Moment = velled::ObsidianNoteFile::Moment;

namespace {

const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 12), Qt::LocalTime);
const QByteArray kOriginal = "# Day\n- [ ] Parent ^vl-P\n- [ ] Stamp me\n";
// Equals kOriginal plus one line at the end, so a step that appends only that line and a step that
// writes the whole note share one expected result.
const QByteArray kEditors = "# Day\n- [ ] Parent ^vl-P\n- [ ] Stamp me\nEditor's line\n";

// The other program, acting on the note through its own descriptors.
class Editor {
public:
    explicit Editor(QString path) : m_path(std::move(path)) {}
    ~Editor() { closeFd(); }
    const QString& path() const { return m_path; }

    // Empties the note at once and keeps the descriptor, so the note stays at zero bytes until
    // write() is called. It overwrites m_fd without closing it, so call write() before opening
    // again.
    void openTruncating() { m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_TRUNC); }
    // Leaves the note's bytes as they were; the open descriptor is the only sign of the editor.
    // O_APPEND puts the later write at the end of the file, whatever its length is by then.
    void openAppending() { m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND); }
    void write(const QByteArray& bytes)
    {
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(::write(m_fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        closeFd();
    }
    void saveInPlace(const QByteArray& bytes)
    {
        openTruncating();
        write(bytes);
    }
    // Puts a new inode at the path instead of changing the old file. The temporary file lies in
    // the note's own folder, so the rename stays on one file system and replaces the note in one
    // step; a descriptor opened earlier still refers to the old file.
    void renameOver(const QByteArray& bytes)
    {
        const QString temp = m_path + QStringLiteral(".editor-save");
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()), 0);
    }

private:
    void closeFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the descriptor as gone, so the destructor after a write() does not close a number
        // that may by then belong to another file.
        m_fd = -1;
    }
    QString m_path;
    int m_fd = -1;
};

// Installs the other program for one rewrite, acting out a script: each step waits for
// the next time the writer reaches its moment after the step before it.
class Interleaving {
public:
    using Step = std::function<void(Editor&)>;
    using Script = std::vector<std::pair<Moment, Step>>;
    Interleaving(Editor& editor, Script script) : m_editor(editor), m_script(std::move(script))
    {
        // The hook is static and holds this object's address, so use one Interleaving at a time
        // and keep it in scope for as long as the writer runs.
        ObsidianNoteFile::setInterleaveForTests([this](Moment moment) {
            // At most one step runs per call. With a script of beforeReplace then settling,
            // settling moments reached before the first beforeReplace are passed over; once the
            // script is used up, nothing more happens.
            if (m_next < m_script.size() && m_script[m_next].first == moment)
                m_script[m_next++].second(m_editor);
        });
    }
    ~Interleaving() { ObsidianNoteFile::setInterleaveForTests({}); }

private:
    Editor& m_editor;
    Script m_script;
    size_t m_next = 0;
};

// Whether the file system here gives read leases (the writer's way of seeing another
// program hold the note open for writing).
bool leasesWork(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/lease-probe");
    QFile f(probe);
    f.open(QIODevice::WriteOnly);
    // The writing descriptor has to be closed first: a read lease is refused while the file is
    // open for writing, and it needs a descriptor opened read-only.
    f.close();
    const int fd = ::open(QFile::encodeName(probe).constData(), O_RDONLY);
    const bool works = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (works)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    QFile::remove(probe);
    return works;
}

struct EditCase {
    const char* name;
    std::function<QString(const QString& path)> run;
    // The editor's note after the edit; "ID" stands for the id the edit returned.
    QString expected;
};

// Replaces each capital "ID" in the text, so expected notes must not contain those letters
// elsewhere. Edits that return an empty id have none in their expected note, so nothing changes
// there.
QString replaceId(QString text, const QString& id) { return text.replace(QStringLiteral("ID"), id); }

// Expected notes are kEditors with the edit made on it. An edit made on kOriginal would lack the
// editor's line, and a line added twice would appear twice, so comparing whole notes catches both.
const std::vector<EditCase>& edits()
{
    static const std::vector<EditCase> cases = {
        {"append a task", [](const QString& p) { return W::appendTask(p, QStringLiteral("Appended"), kNow); },
         QString::fromUtf8(kEditors) + QStringLiteral("- [ ] Appended ^ID\n")},
        {"tick",
         [](const QString& p) {
             W::modify(p, [](QStringList& l) { W::setChecked(l, QStringLiteral("vl-P"), true); });
             return QString();
         },
         QStringLiteral("# Day\n- [x] Parent ^vl-P\n- [ ] Stamp me\nEditor's line\n")},
        {"stamp",
         [](const QString& p) {
             QString id;
             // Index 2 is the third line, "- [ ] Stamp me", counted from zero. The id is assigned
             // on each run of the lambda, so if modify calls it again on fresh bytes, the id
             // returned is the one from the last run.
             W::modify(p, [&](QStringList& l) { id = W::ensureMarker(l, 2, QStringLiteral("Stamp me"), kNow); });
             return id;
         },
         QStringLiteral("# Day\n- [ ] Parent ^vl-P\n- [ ] Stamp me ^ID\nEditor's line\n")},
        {"add a child",
         [](const QString& p) { return W::addChildTask(p, QStringLiteral("vl-P"), QStringLiteral("Child"), kNow); },
         QStringLiteral("# Day\n- [ ] Parent ^vl-P\n\t- [ ] Child ^ID\n- [ ] Stamp me\nEditor's line\n")},
        {"mark done",
         [](const QString& p) {
             W::modify(p, [](QStringList& l) { W::markDone(l, QStringLiteral("vl-P"), {}, QStringLiteral("Sent")); });
             return QString();
         },
         QStringLiteral("# Day\n- [x] Parent\n\t- Sent\n- [ ] Stamp me\nEditor's line\n")},
        {"follow-ups",
         [](const QString& p) {
             W::appendFollowUps(p, {QStringLiteral("Later")});
             return QString();
         },
         QString::fromUtf8(kEditors) + QStringLiteral("\n## Follow-ups\n- [ ] Later\n")},
    };
    return cases;
}

struct RaceCase {
    const char* name;
    std::function<void(Editor&)> before;
    Interleaving::Script steps;
};

QStringList leftoversIn(const QString& folder)
{
    QStringList names;
    // Hidden is asked for so that dot-named temporary files are counted too. The iterator stays in
    // the folder itself and does not enter subfolders.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name != QStringLiteral("n.md"))
            names.append(name);
    }
    return names;
}

TEST(ObsidianNoteRaces, TheOtherProgramsBytesSurviveAndTheEditIsMadeOnThem)
{
    // Each race brings the editor's line into the note only through its steps. If the writer never
    // reached the moment a step waits for, the line would be missing and the comparison of the
    // whole note would fail. In the last race the editor renames bytes without the writer's edit
    // over the finished swap, so the edit has to be made a second time.
    const std::vector<RaceCase> races = {
        {"truncated before the edit, written while the writer waits",
         [](Editor& e) { e.openTruncating(); },
         {{Moment::settling, [](Editor& e) { e.write(kEditors); }}}},
        {"saved in place just before the swap", {},
         {{Moment::beforeReplace, [](Editor& e) { e.saveInPlace(kEditors); }}}},
        {"truncated just before the swap, written while the writer waits", {},
         {{Moment::beforeReplace, [](Editor& e) { e.openTruncating(); }},
          {Moment::settling, [](Editor& e) { e.write(kEditors); }}}},
        {"held open for appending just before the swap, written while the writer waits", {},
         {{Moment::beforeReplace, [](Editor& e) { e.openAppending(); }},
          {Moment::settling, [](Editor& e) { e.write("Editor's line\n"); }}}},
        {"renamed over just before the swap", {},
         {{Moment::beforeReplace, [](Editor& e) { e.renameOver(kEditors); }}}},
        {"renamed over just after the swap, from what it read before", {},
         {{Moment::afterReplace, [](Editor& e) { e.renameOver(kEditors); }}}},
    };
    for (const RaceCase& race : races) {
        for (const EditCase& edit : edits()) {
            SCOPED_TRACE(std::string(race.name) + " / " + edit.name);
            test::TempDir dir;
            const QString path = dir.write(QStringLiteral("n.md"), kOriginal);
            Editor editor(path);
            // Calling an empty std::function throws, so races that start with the note at rest
            // skip this.
            if (race.before)
                race.before(editor);
            QString id;
            {
                Interleaving interleaving(editor, race.steps);
                ASSERT_NO_THROW(id = edit.run(path));
            }
            EXPECT_EQ(QString::fromUtf8(dir.read(QStringLiteral("n.md"))), replaceId(edit.expected, id));
            EXPECT_TRUE(leftoversIn(dir.path()).isEmpty()) << leftoversIn(dir.path()).join(u' ').toStdString();
        }
    }
}

const QByteArray kTasks = "# Day\n- [ ] Parent ^vl-P\n\t- [ ] Sub ^vl-S\n- [ ] Stamp me\n";

// replayed stays false unless the swap left exactly one old file beside the note. The scenario
// then did not take place, and callers skip their checks.
struct SaveBack {
    QByteArray note;
    QString id;
    bool replayed = false;
};

// The other program reads the note as the writer just swapped it in, and saves what it read
// (as `save` changes it) into the file the swap took out of place; the writer notices and
// puts that file back, so its edit is made again on bytes that hold it already.
// Later steps: what the other program goes on doing, step n at the n-th time the writer
// waits for it to settle after that save.
using LaterStep = std::function<void(Editor&, int n)>;

SaveBack editWithSaveBack(const EditCase& edit, const std::function<QByteArray(QByteArray)>& save,
                          int laterSteps = 0, const LaterStep& later = {})
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("n.md"), kTasks);
    Editor editor(path);
    QByteArray seen;
    SaveBack result;
    // The first step fills seen with the note that already holds the writer's edit, and the
    // settling step passes it to save. The script's order guarantees that seen is filled by then.
    Interleaving::Script script = {
            {Moment::afterReplace,
             [&](Editor&) {
                 seen = dir.read(QStringLiteral("n.md"));
                 // Its save into the swapped-out file has begun: that file's time moves on.
                 // A time ahead keeps the writer's settle in play on a slow machine.
                 const QStringList out = leftoversIn(dir.path());
                 result.replayed = out.size() == 1;
                 if (!result.replayed)
                     return;
                 const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 86400, 0}};
                 ::utimensat(AT_FDCWD, QFile::encodeName(dir.file(out.first())).constData(), times, 0);
             }},
            {Moment::settling, [&](Editor& e) { e.saveInPlace(save(seen)); }},
    };
    // n is copied into each step while later is shared by reference, so the steps pass 1, 2, 3 and
    // so on. They wait behind the save above, one per settling moment.
    for (int n = 1; n <= laterSteps; ++n)
        script.push_back({Moment::settling, [&later, n](Editor& e) { later(e, n); }});
    {
        Interleaving replay(editor, std::move(script));
        EXPECT_NO_THROW(result.id = edit.run(path));
    }
    result.note = dir.read(QStringLiteral("n.md"));
    EXPECT_TRUE(leftoversIn(dir.path()).isEmpty()) << leftoversIn(dir.path()).join(u' ').toStdString();
    return result;
}

const EditCase& stampCase()
{
    static const EditCase stamp{
        "stamp", [](const QString& p) { return W::stampTask(p, 3, QStringLiteral("Stamp me"), kNow); },
        QStringLiteral("# Day\n- [ ] Parent ^vl-P\n\t- [ ] Sub ^vl-S\n- [ ] Stamp me ^ID\n")};
    return stamp;
}

const EditCase& childCase()
{
    static const EditCase child{
        "add a child",
        [](const QString& p) { return W::addChildTask(p, QStringLiteral("vl-P"), QStringLiteral("Child"), kNow); },
        QStringLiteral("# Day\n- [ ] Parent ^vl-P\n\t- [ ] Sub ^vl-S\n\t- [ ] Child ^ID\n- [ ] Stamp me\n")};
    return child;
}

const EditCase& appendCase()
{
    static const EditCase append{
        "append a task", [](const QString& p) { return W::appendTask(p, QStringLiteral("Appended"), kNow); },
        QStringLiteral("# Day\n- [ ] Parent ^vl-P\n\t- [ ] Sub ^vl-S\n- [ ] Stamp me\n- [ ] Appended ^ID\n")};
    return append;
}

// The saved-back note holds the edit already, so repeating it blindly would add a second Child
// line or look for a marker that is gone. The expected note has the edit once, and the id returned
// must be the one in the saved bytes.
TEST(ObsidianNoteRaces, AnEditAnotherProgramSavedBackIsMadeOnceAndReportedDone)
{
    const auto lineEdit = [](W::Edit edit) {
        return [=](const QString& p) {
            W::modify(p, edit);
            return QString();
        };
    };
    const EditCase cases[] = {
        stampCase(),
        childCase(),
        {"mark done", lineEdit([](QStringList& l) {
             // Listing vl-S makes its marker go too, while its checkbox stays open. In the next
             // test an empty list leaves ^vl-S in place.
             W::markDone(l, QStringLiteral("vl-P"), {QStringLiteral("vl-S")}, QStringLiteral("Sent"));
         }),
         QStringLiteral("# Day\n- [x] Parent\n\t- [ ] Sub\n\t- Sent\n- [ ] Stamp me\n")},
        {"tick", lineEdit([](QStringList& l) { W::setChecked(l, QStringLiteral("vl-S"), true); }),
         QStringLiteral("# Day\n- [ ] Parent ^vl-P\n\t- [x] Sub ^vl-S\n- [ ] Stamp me\n")},
        {"remove a marker", lineEdit([](QStringList& l) { W::removeMarker(l, QStringLiteral("vl-S")); }),
         QStringLiteral("# Day\n- [ ] Parent ^vl-P\n\t- [ ] Sub\n- [ ] Stamp me\n")},
        {"remove a line", lineEdit([](QStringList& l) { W::removeTaskLine(l, QStringLiteral("vl-S")); }),
         QStringLiteral("# Day\n- [ ] Parent ^vl-P\n- [ ] Stamp me\n")},
        appendCase(),
        {"follow-ups under a new heading",
         [](const QString& p) {
             W::appendFollowUps(p, {QStringLiteral("Later"), QStringLiteral("Much later")});
             return QString();
         },
         QStringLiteral("# Day\n- [ ] Parent ^vl-P\n\t- [ ] Sub ^vl-S\n- [ ] Stamp me\n\n## Follow-ups\n"
                        "- [ ] Later\n- [ ] Much later\n")},
    };
    for (const EditCase& edit : cases) {
        SCOPED_TRACE(edit.name);
        const SaveBack done = editWithSaveBack(edit, [](QByteArray seen) { return seen + "Editor's line\n"; });
        if (!done.replayed)
            GTEST_SKIP() << "no exchange of names on this file system";
        EXPECT_EQ(done.note.toStdString(),
                  (replaceId(edit.expected, done.id) + QStringLiteral("Editor's line\n")).toStdString());
    }
}

// The other program saved the edit back and goes on saving, a line more each time: the edit
// is in every one of its saves, so it is done, not reported as a note that kept changing.
TEST(ObsidianNoteRaces, AnEditSavedBackByAProgramThatKeepsSavingIsReportedDone)
{
    const EditCase markDone{"mark done",
                            [](const QString& p) {
                                W::modify(p, [](QStringList& l) { W::markDone(l, QStringLiteral("vl-P"), {}, {}); });
                                return QString();
                            },
                            QStringLiteral("# Day\n- [x] Parent\n\t- [ ] Sub ^vl-S\n- [ ] Stamp me\n")};
    const LaterStep keepsSaving = [](Editor& e, int n) {
        QFile f(e.path());
        f.open(QIODevice::ReadOnly);
        e.saveInPlace(f.readAll() + "Later line " + QByteArray::number(n) + "\n");
    };
    for (const EditCase& edit : {childCase(), markDone}) {
        SCOPED_TRACE(edit.name);
        const SaveBack done = editWithSaveBack(
            edit, [](QByteArray seen) { return seen + "Editor's line\n"; }, 12, keepsSaving);
        if (!done.replayed)
            GTEST_SKIP() << "no exchange of names on this file system";
        // Only the start is compared, because how many of the 12 later saves happen depends on how
        // often the writer waits.
        EXPECT_TRUE(done.note.startsWith(replaceId(edit.expected, done.id).toUtf8() + "Editor's line\n"))
            << done.note.toStdString();
    }
}

// The other program's save also changed the line the writer added, keeping its block id.
TEST(ObsidianNoteRaces, AnIssuedBlockIdSavedBackInAChangedLineIsFoundNotIssuedAgain)
{
    const std::pair<EditCase, QString> cases[] = {
        {stampCase(), QStringLiteral("Stamp me")},
        {childCase(), QStringLiteral("Child")},
        {appendCase(), QStringLiteral("Appended")},
    };
    for (const auto& [edit, title] : cases) {
        SCOPED_TRACE(edit.name);
        // The caret limits the change to the line with an issued id: "- [ ] Stamp me ^" becomes "-
        // [ ] Stamp me, edited ^" with the same id after it. A search for the exact line would
        // miss it; only the id still matches.
        const QByteArray before = (title + QStringLiteral(" ^")).toUtf8();
        const QByteArray after = (title + QStringLiteral(", edited ^")).toUtf8();
        const SaveBack done = editWithSaveBack(edit, [&](QByteArray seen) { return seen.replace(before, after); });
        if (!done.replayed)
            GTEST_SKIP() << "no exchange of names on this file system";
        EXPECT_EQ(done.note.toStdString(),
                  replaceId(edit.expected, done.id).replace(QString::fromUtf8(before), QString::fromUtf8(after))
                      .toStdString());
    }
}

TEST(ObsidianNoteRaces, AnEditorThatStallsGetsTheEditReportedNotItsBytesLost)
{
    struct Stall {
        const char* name;
        std::function<void(Editor&)> open;
        QByteArray late;
        bool needsLeases;
    };
    const Stall stalls[] = {
        {"truncated, then nothing for longer than the writer waits", [](Editor& e) { e.openTruncating(); },
         kEditors, false},
        {"held open for appending, then nothing", [](Editor& e) { e.openAppending(); }, "Editor's line\n", true},
    };
    for (const Stall& stall : stalls) {
        for (const EditCase& edit : edits()) {
            SCOPED_TRACE(std::string(stall.name) + " / " + edit.name);
            test::TempDir dir;
            // A note held for appending looks unchanged, so only a read lease can reveal the
            // holder. GTEST_SKIP ends the whole test, so the stall that needs leases stands last;
            // the truncating one has then run with each edit.
            if (stall.needsLeases && !leasesWork(dir.path())) {
                GTEST_SKIP() << "no read leases on this file system";
            }
            const QString path = dir.write(QStringLiteral("n.md"), kOriginal);
            Editor editor(path);
            stall.open(editor);
            {
                // Settle pauses pass without the editor writing anything.
                Interleaving interleaving(editor, {});
                EXPECT_THROW(edit.run(path), ObsidianFileError);
            }
            // The editor writes through the descriptor it opened before the edit. Had the writer
            // swapped in another file, these bytes would land in a file no longer at the path and
            // the next check would fail. Both stalls end in kEditors: one writes it whole, the
            // other appends its last line to kOriginal.
            editor.write(stall.late);
            EXPECT_EQ(dir.read(QStringLiteral("n.md")), kEditors);
            EXPECT_TRUE(leftoversIn(dir.path()).isEmpty());
        }
    }
}

} // namespace
