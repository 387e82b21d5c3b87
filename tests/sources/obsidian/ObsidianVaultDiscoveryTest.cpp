/*
 * Checks how Obsidian vaults are found, from registry JSON through to a folder the user picks.
 * readRegistry parses one file, knownVaults takes a list of such files (the paths from
 * registryPaths when given none) and fills, merges and orders their entries, and validate looks at
 * a folder on disk. The tests write small registries into a temporary folder and mostly compare
 * lists of vault ids, so a wrong order fails just as a missing vault does.
 */
#include "sources/obsidian/ObsidianVaultDiscovery.h"
#include "support/TempDir.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace velled;
namespace V = velled::ObsidianVaultDiscovery;
using Kind = V::ValidationResult::Kind;

namespace {

// The entries are bare JSON members without outer braces: "a":{"ts":1} becomes
// {"vaults":{"a":{"ts":1}}}. Nothing here checks them, so a caller can also pass text that makes
// the whole registry unreadable.
QByteArray registry(const QString& entries) { return (QStringLiteral(R"({"vaults":{)") + entries + "}}").toUtf8(); }

TEST(ObsidianVaultDiscovery, ReadsTheRegistryOrNothing)
{
    test::TempDir dir;
    const QString existing = dir.file(QStringLiteral("Vault"));
    QDir().mkpath(existing);
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        QStringList ids;
    };
    const Case cases[] = {
        {"no file", std::nullopt, {}},
        {"not JSON", QByteArray("{\"vaults\":"), {}},
        {"no vaults", QByteArray(R"({"other":{}})"), {}},
        {"vaults not an object", QByteArray(R"({"vaults":[]})"), {}},
        {"one entry without a path", registry(R"("a":{"ts":1},"b":{"path":")" + existing + R"("})"), {"b"}},
        {"one entry of the wrong kind", registry(R"("a":5,"b":{"path":")" + existing + R"("})"), {}},
        // A path the picker could not hand on as it is: relative, not a file URL, cut at a NUL.
        {"entries whose path is not an absolute folder path",
         registry(QStringLiteral(R"("a":{"path":"Notes"},"b":{"path":"//["},"c":{"path":"/v\u0000/x"},)")
                  + R"("d":{"path":")" + existing + R"("})"),
         {"d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("obsidian.json"));
        // The cases share one file name, so the last registry must go first; otherwise a case
        // without a file would read its predecessor's.
        QFile::remove(file);
        if (c.file)
            dir.write(QStringLiteral("obsidian.json"), *c.file);
        QStringList ids;
        for (const auto& vault : V::knownVaults({file}))
            ids.append(vault.id);
        EXPECT_EQ(ids, c.ids);
    }
}

// The registry is read as far as it goes, up to its cap: a file at the cap reads, one past
// it does not, and one that never ends (that grows while it is read) stops at the cap.
TEST(ObsidianVaultDiscovery, ReadsWhatTheRegistryHoldsUpToItsCap)
{
    test::TempDir dir;
    const QByteArray small = registry(QStringLiteral(R"("a":{"path":"/v/a","ts":1})"));
    // Spaces after the closing brace are legal JSON, so the padding changes the size and nothing
    // else. The size asked for must be no less than that of the small registry.
    const auto padded = [&](qint64 size) { return small + QByteArray(size - small.size(), ' '); };
    struct Case {
        const char* name;
        // Creates the file only when its case runs, and returns the path to read.
        std::function<QString()> make;
        QStringList ids;
    };
    const Case cases[] = {
        {"a small registry", [&] { return dir.write(QStringLiteral("small.json"), small); }, {"a"}},
        {"a registry at the cap", [&] { return dir.write(QStringLiteral("at.json"), padded(V::maxRegistryBytes)); },
         {"a"}},
        {"a registry past the cap",
         [&] { return dir.write(QStringLiteral("past.json"), padded(V::maxRegistryBytes + 1)); }, {}},
        {"a registry that never ends",
         [&] {
             // The device reports no useful size and never reaches an end, so only counting the
             // bytes actually read can stop the reader.
             const QString link = dir.file(QStringLiteral("endless.json"));
             QFile::link(QStringLiteral("/dev/zero"), link);
             return link;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ids;
        for (const auto& vault : V::readRegistry(c.make()))
            ids.append(vault.id);
        EXPECT_EQ(ids, c.ids);
    }

    // A registry whose size the file system does not know, arriving in pieces.
    const QString pipe = dir.file(QStringLiteral("pipe.json"));
    // Opening a pipe blocks until the other end is opened too, so the writer needs its own thread,
    // and the pipe must exist before that thread starts.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        // The registry is 39 bytes long, so it arrives as five pieces of 7 and a last one of 4. A
        // reader that takes the first short read for the end would see broken JSON. Closing the
        // descriptor is what gives the reader its end of file.
        for (qsizetype at = 0; fd >= 0 && at < small.size(); at += 7) {
            [[maybe_unused]] auto written = ::write(fd, small.constData() + at, std::min<qsizetype>(7, small.size() - at));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    });
    const auto vaults = V::readRegistry(pipe);
    // Joined before the assertions, because a failing ASSERT returns from the test and destroying
    // a thread that is still joinable ends the process.
    writer.join();
    ASSERT_EQ(vaults.size(), 1);
    EXPECT_EQ(vaults[0].id, QStringLiteral("a"));
}

TEST(ObsidianVaultDiscovery, FillsAndOrdersKnownVaults)
{
    test::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("A")));
    QDir().mkpath(dir.file(QStringLiteral("B")));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Only folders A and B were created, so "c" is a vault whose folder is gone although it is
    // open and the newest. "d" has its time as a string and "e" its open flag as a string, to show
    // that wrong types fall back to defaults.
    const QString entries = QStringLiteral(R"("a":{"path":"%1","ts":%2,"open":false},)"
                                           R"("b":{"path":"%3","ts":%4,"open":true},)"
                                           R"("c":{"path":"%5","ts":%6,"open":true},)"
                                           R"("d":{"path":"/x/Mobile Documents/iCloud~md~obsidian/D/","ts":"1500"},)"
                                           R"("e":{"path":"/x/mobile documents/icloud/E","ts":1500,"open":"yes"})")
                                .arg(dir.file(QStringLiteral("A")))
                                .arg(now - 86400000)
                                .arg(dir.file(QStringLiteral("B")))
                                .arg(now - 7 * 86400000)
                                .arg(dir.file(QStringLiteral("C")))
                                .arg(now);
    dir.write(QStringLiteral("obsidian.json"), registry(entries));
    const auto vaults = V::knownVaults({dir.file(QStringLiteral("obsidian.json"))});
    QStringList ids;
    for (const auto& vault : vaults)
        ids.append(vault.id);
    // An existing folder counts first, then being open, then the time. "b" is six days older than
    // "a" but open, so it leads; "c" is open and newest but missing, so it follows both. "e" at
    // 1500 ms comes before "d", whose time reads as 0.
    EXPECT_EQ(ids, (QStringList{"b", "a", "c", "e", "d"}));

    const auto& b = vaults[0];
    EXPECT_EQ(b.name, QStringLiteral("B"));
    EXPECT_TRUE(b.exists);
    EXPECT_TRUE(b.isCurrentlyOpen);
    // The string "yes" does not count as open, and the lower-case folder names do not count as
    // iCloud.
    const auto& e = vaults[3];
    EXPECT_EQ(e.lastSeen, QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    EXPECT_FALSE(e.isCurrentlyOpen);
    EXPECT_FALSE(e.isInICloud);
    // The slash at the end of the path does not leave the name empty, and the quoted "1500" is not
    // converted to a number.
    const auto& d = vaults[4];
    EXPECT_EQ(d.name, QStringLiteral("D"));
    EXPECT_EQ(d.lastSeen.toMSecsSinceEpoch(), 0);
    EXPECT_TRUE(d.isInICloud);
    EXPECT_FALSE(d.exists);
}

// A "ts" that no 64-bit count of milliseconds holds reads as missing, like one of the
// wrong type; the vault is still offered, after those seen at a real time.
TEST(ObsidianVaultDiscovery, ATimeBeyondA64BitCountReadsAsMissing)
{
    test::TempDir dir;
    // The values sit on the edges of the range: 9223372036854775808 is 2^63, one past the largest
    // qint64, and -9223372036854777856 is the next double below -2^63. Converting such doubles to
    // an integer is undefined in C++, so the range has to be tested before the conversion. The
    // fraction of 1500.7 is cut off, not rounded.
    const QString entries = QStringLiteral(R"("huge":{"path":"/v/huge","ts":1e300},)"
                                           R"("tiny":{"path":"/v/tiny","ts":-1e300},)"
                                           R"("two63":{"path":"/v/two63","ts":9223372036854775808},)"
                                           R"("below":{"path":"/v/below","ts":-9223372036854777856},)"
                                           R"("real":{"path":"/v/real","ts":1500.7})");
    dir.write(QStringLiteral("obsidian.json"), registry(entries));
    // A map is compared because the order among the four vaults at time 0 is not part of what is
    // checked; only "real" coming first is.
    QMap<QString, qint64> seen;
    QStringList order;
    for (const auto& vault : V::knownVaults({dir.file(QStringLiteral("obsidian.json"))})) {
        order.append(vault.id);
        seen.insert(vault.id, vault.lastSeen.toMSecsSinceEpoch());
    }
    EXPECT_EQ(seen, (QMap<QString, qint64>{{"huge", 0}, {"tiny", 0}, {"two63", 0}, {"below", 0}, {"real", 1500}}));
    EXPECT_EQ(order.first(), QStringLiteral("real"));
}

TEST(ObsidianVaultDiscovery, MergesTheLinuxInstallsRegistries)
{
    // The test main points HOME and XDG_CONFIG_HOME at a fresh folder.
    const QStringList files = V::registryPaths();
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].endsWith(u"/.config/obsidian/obsidian.json"));
    EXPECT_TRUE(files[1].endsWith(u"/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json"));
    EXPECT_TRUE(files[2].endsWith(u"/snap/obsidian/current/.config/obsidian/obsidian.json"));

    test::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("Shared")));
    QDir().mkpath(dir.file(QStringLiteral("Flat")));
    // The parent folders must be made first, as QFile does not create them. The file closes when
    // the lambda returns, so its content is on disk before knownVaults reads it.
    const auto write = [&](const QString& file, const QString& entries) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(registry(entries));
    };
    // The Shared folder is listed twice, as "n1" and, with a slash at the end, as "f2". The two
    // must merge into one vault, and the later, open entry "f2" stands for it. The third registry
    // is broken and must not cost the vaults of the other two.
    write(files[0], QStringLiteral(R"("n1":{"path":"%1","ts":10})").arg(dir.file(QStringLiteral("Shared"))));
    write(files[1], QStringLiteral(R"("f1":{"path":"%1","ts":20},"f2":{"path":"%2/","ts":30,"open":true})")
                        .arg(dir.file(QStringLiteral("Flat")), dir.file(QStringLiteral("Shared"))));
    write(files[2], QStringLiteral("not json"));
    QStringList ids;
    for (const auto& vault : V::knownVaults())
        ids.append(vault.id);
    EXPECT_EQ(ids, (QStringList{"f2", "f1"}));
}

TEST(ObsidianVaultDiscovery, ValidatesAChosenFolderOneLevelDeep)
{
    test::TempDir dir;
    const auto mk = [&](const char* path) { QDir().mkpath(dir.file(QString::fromUtf8(path))); };
    // A folder that is itself a vault is valid at once, even with another vault inside it.
    mk("vault/.obsidian");
    mk("vault/inner/.obsidian");
    mk("one/Notes/.obsidian");
    mk("one/Archive");
    dir.write(QStringLiteral("one/file.md"), "x");
    mk("many/office/.obsidian");
    mk("many/Personal/.obsidian");
    mk("many/\u00c9t\u00e9/.obsidian");
    // Three near misses: a vault under a hidden folder, one two levels down, and a .obsidian that
    // is a file instead of a folder.
    mk("none/.hidden/.obsidian");
    mk("none/deep/er/.obsidian");
    mk("none/filevault");
    dir.write(QStringLiteral("none/filevault/.obsidian"), "not a folder");

    const auto at = [&](const char* path) { return dir.file(QString::fromUtf8(path)); };
    EXPECT_EQ(V::validate(at("vault")), V::ValidationResult::valid(at("vault")));
    EXPECT_EQ(V::validate(at("one")), V::ValidationResult::subVault(at("one/Notes")));
    // The vaults come back sorted by character code, not by language rules: "P" (0x50) before "o"
    // (0x6F) before "É" (0xC9), whatever order the folders were made in.
    EXPECT_EQ(V::validate(at("many")),
              V::ValidationResult::multipleSubVaults({at("many/Personal"), at("many/office"), at("many/\u00c9t\u00e9")}));
    EXPECT_EQ(V::validate(at("none")), V::ValidationResult::notAVault(at("none")));
    EXPECT_EQ(V::validate(at("missing")), V::ValidationResult::notAVault(at("missing")));
}

} // namespace
