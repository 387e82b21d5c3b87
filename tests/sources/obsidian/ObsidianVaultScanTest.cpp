/*
 * Compares ObsidianVaultScanner::crawl with a slow, simple scan of the same vault, and checks that
 * crawl finishes on a crowded thread pool. The vault mixes random notes from a fixed seed with
 * hand-written edge cases. Reference walks it first; then crawl runs with one and with four
 * threads, with and without a cutoff, and both its lists must equal the reference's, order
 * included. A change to which notes or tasks count therefore has to be made in both scans.
 */
#include "sources/obsidian/ObsidianVaultScanner.h"

#include "VaultFixture.h"
#include "core/SourceReference.h"
#include "sources/obsidian/ObsidianMarkdownParser.h"
#include "sources/obsidian/ObsidianTaskRef.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace velled;

namespace {

// A fixed time keeps ages and cutoffs the same on whatever day the tests run.
const QDateTime kNow(QDate(2026, 5, 1), QTime(9, 0));

// The scan written the plain way: walk, read each note whole, decode it, parse every
// line. The scanner's faster path must offer exactly what this offers.
struct Reference {
    // Ends in a slash, so cutting its length off a path leaves a relative path without a leading
    // slash.
    QString vaultPrefix;
    // Nanoseconds since the epoch, the unit of the file times below; empty means no note is too
    // old.
    std::optional<qint64> cutoffNs;
    ObsidianVaultScanner::ScanResult result;

    void walk(const QString& folder)
    {
        QDir dir(folder);
        QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // Sorted by the bytes of the file name, because the candidate order is compared. QString's
        // own order goes by UTF-16 units and differs for some names: U+1F600 sorts before U+FF01
        // there, but after it in UTF-8. Folders and notes share one sort, so a folder is walked at
        // the place its name falls.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return QFile::encodeName(a) < QFile::encodeName(b); });
        for (const QString& name : names) {
            if (name.startsWith(u'.'))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            const QFileInfo info(path);
            // isDir follows links, so the second test is what keeps linked folders from being
            // walked, which could lead out of the vault or round in a loop.
            if (info.isDir() && !info.isSymLink()) {
                walk(path);
                continue;
            }
            if (name.size() <= 3 || !name.endsWith(QStringLiteral(".md")) ||
                name.contains(QStringLiteral(".sync-conflict-")) || name.contains(QStringLiteral(" conflicted copy ")))
                continue;
            read(path);
        }
    }

    void read(const QString& path)
    {
        // stat follows links, so a link to a note counts as a note of its own, with the target's
        // time and size.
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        // A note changed exactly at the cutoff is kept. This comes before the size test, so a
        // large note that is too old is not reported as skipped.
        if (cutoffNs && mtimeNs < *cutoffNs)
            return;
        if (st.st_size > ObsidianVaultScanner::kMaxNoteBytes) {
            result.skippedLarge.append(path);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Stateless makes a character cut off at the end of the note an error, instead of holding
        // it back for a next call. The decoder also drops a leading byte order mark, so a task on
        // the first line still starts at column 0.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(file.readAll());
        if (decoder.hasError())
            return;
        const QString relative = path.mid(vaultPrefix.size());
        const QString name = path.mid(path.lastIndexOf(u'/') + 1).chopped(3);
        const qint64 nowNs = kNow.toMSecsSinceEpoch() * 1'000'000;
        // Whole days, rounded down: a note changed 36 hours ago has age 1. A time in the future
        // gives 0, not a negative age.
        const int age = int(std::max<qint64>(0, (nowNs - mtimeNs) / 1'000'000'000 / 86400));
        for (const ObsidianTaskLine& task : ObsidianMarkdownParser::parseTasks(text)) {
            if (task.statusChar != u' ' || task.indent != 0)
                continue;
            result.candidates.append(TaskCandidate{ObsidianTaskRef::lineForm(relative, task.lineIndex),
                                                   sourceids::obsidian, task.title, name, name,
                                                   ObsidianVaultScanner::kRecentNotesOrigin, age, relative});
        }
    }
};

// Lines that sit near the edges of what counts as an open task or a fence.
const QByteArray kLines[] = {
    "- [ ] plain",
    "- [ ] with a block id ^abc-1",
    "- [ ]    ",
    "- [ ] ",
    "- [x] done",
    "- [/] started",
    "-  [ ] two spaces",
    "* [ ] star",
    "+ [ ] plus",
    "1. [ ] numbered",
    "\t- [ ] tab indented",
    "    - [ ] space indented",
    "> - [ ] in a callout",
    "> [!todo] callout title",
    "```",
    "```python",
    "  ```",
    "~~~",
    "\xC2\xA0```",           // no-break space before the fence
    "\xE3\x80\x80~~~",       // ideographic space before the fence
    "- [ ] caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
    "- [ ] trailing spaces   ",
    "- [ ] carriage\rinside",
    "- [ ] ends in CR\r",
    "# Heading",
    "plain prose with - [ ] inside",
    "",
};

QByteArray randomNote(QRandomGenerator& random)
{
    QByteArray note;
    if (random.bounded(10) == 0)
        note += "\xEF\xBB\xBF";
    // Gives 1 to 39 lines. The fence lines are drawn at random like the rest, so many notes have
    // fences that never close or close in odd places.
    const int lines = random.bounded(1, 40);
    const bool crlf = random.bounded(5) == 0;
    for (int i = 0; i < lines; ++i) {
        note += kLines[random.bounded(int(std::size(kLines)))];
        // The last line gets its line ending only about half the time, to cover notes that stop in
        // the middle of a line.
        if (i + 1 < lines || random.bounded(2))
            note += crlf ? "\r\n" : "\n";
    }
    return note;
}

ObsidianVaultScanner::ScanResult scan(const QString& vault, int threads, std::optional<QDateTime> cutoff)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    return ObsidianVaultScanner::crawl({vault}, vault, cutoff, kNow, &pool);
}

TEST(ObsidianVaultScan, OffersExactlyWhatReadingEveryNoteWholeOffers)
{
    test::VaultFixture vault;
    // The fixed seed gives the same notes on each run, so a failure can be repeated.
    QRandomGenerator random(13);
    // Enough notes, at several depths, for many chunks of work.
    for (int n = 0; n < 400; ++n) {
        const QString folder = n % 3 ? QStringLiteral("Area %1/Sub").arg(n % 5) : QStringLiteral("Area %1").arg(n % 5);
        // Ages spread over 40 days, so the 20-day cutoff below leaves out part of the notes and
        // keeps the rest.
        const QDateTime modified = kNow.addSecs(-qint64(random.bounded(40 * 86400)));
        vault.note(QStringLiteral("%1/Note %2.md").arg(folder).arg(n), randomNote(random), modified);
    }
    vault.note(QStringLiteral("bom.md"), "\xEF\xBB\xBF- [ ] first line after a BOM\n", kNow);
    // This note and the next three are not valid UTF-8: a lone Latin-1 byte, a cut-off character,
    // an overlong form and an encoded surrogate. One bad sequence drops the whole note, including
    // the part that decodes.
    vault.note(QStringLiteral("latin1.md"), "- [ ] caf\xe9\n", kNow);
    vault.note(QStringLiteral("truncated.md"), "- [ ] cut \xE6\x97", kNow);
    vault.note(QStringLiteral("overlong.md"), "- [ ] overlong \xC0\xAF\n", kNow);
    vault.note(QStringLiteral("surrogate.md"), "- [ ] surrogate \xED\xA0\x80\n", kNow);
    vault.note(QStringLiteral("empty.md"), "", kNow);
    vault.note(QStringLiteral("no newline.md"), "# T\n- [ ] last line without LF", kNow);
    vault.note(QStringLiteral("unclosed.md"), "```\n- [ ] in code to the end\n", kNow);
    // The task line adds 10 bytes to a filler of the full limit, so this note is too large and
    // must be listed as skipped. In the next one the line takes 11 bytes and the filler 11 less
    // than the limit, which lands exactly on it and is still read.
    vault.note(QStringLiteral("big.md"), "- [ ] big\n" + QByteArray(ObsidianVaultScanner::kMaxNoteBytes, 'x'), kNow);
    vault.note(QStringLiteral("just fits.md"),
               "- [ ] fits\n" + QByteArray(ObsidianVaultScanner::kMaxNoteBytes - 11, 'y'), kNow);
    vault.note(QStringLiteral("x.sync-conflict-1.md"), "- [ ] conflict\n", kNow);
    vault.note(QStringLiteral(".hidden/h.md"), "- [ ] hidden\n", kNow);
    vault.note(QStringLiteral("notes.txt"), "- [ ] text\n", kNow);
    test::TempDir outside;
    outside.write(QStringLiteral("o.md"), "- [ ] behind a symlinked folder\n");
    QFile::link(outside.path(), vault.file(QStringLiteral("linked")));
    QFile::link(vault.file(QStringLiteral("bom.md")), vault.file(QStringLiteral("link to bom.md")));

    for (const std::optional<QDateTime>& cutoff : {std::optional<QDateTime>(kNow.addDays(-20)),
                                                  std::optional<QDateTime>()}) {
        Reference reference{QDir::cleanPath(vault.path()) + QLatin1Char('/'),
                            cutoff ? std::optional<qint64>(cutoff->toMSecsSinceEpoch() * 1'000'000) : std::nullopt,
                            {}};
        reference.walk(QDir::cleanPath(vault.path()));
        // Without this, two empty lists would compare equal and the test would prove nothing.
        ASSERT_GT(reference.result.candidates.size(), 300) << "the fixture holds many open tasks";
        // One thread and four must give the same order, so results cannot simply be listed as
        // chunks finish.
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, cutoff " << cutoff.has_value());
            const auto result = scan(vault.path(), threads, cutoff);
            EXPECT_EQ(result.candidates, reference.result.candidates);
            EXPECT_EQ(result.skippedLarge, reference.result.skippedLarge);
        }
    }
}

// The scan runs on the source's pool and hands its chunks to the same pool: with every
// other thread of it busy, the scan reads them all itself instead of waiting.
TEST(ObsidianVaultScan, FinishesWhileItsPoolIsBusy)
{
    test::VaultFixture vault;
    for (int n = 0; n < 200; ++n)
        vault.note(QStringLiteral("n%1.md").arg(n), "- [ ] task\n", kNow);
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QSemaphore hold;
    // Holds one of the two threads until the release below. The crawl takes the other, so a chunk
    // it queues cannot start before it returns, and waiting for one would hang.
    pool.start([&hold] { hold.acquire(); });
    auto found = QtConcurrent::run(&pool, [&] {
        return ObsidianVaultScanner::crawl({vault.path()}, vault.path(), std::nullopt, kNow, &pool).candidates.size();
    });
    EXPECT_EQ(found.result(), 200);
    // The held job uses the semaphore, which is destroyed before the pool, so the job has to be
    // released and finished while both still exist.
    hold.release();
    pool.waitForDone();
}

} // namespace
