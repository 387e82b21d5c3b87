// Which program the desktop opens mailto: links with, read from real mimeapps.list files
// and desktop entries in temporary XDG folders.
#include "platform/SchemeHandler.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velled;

namespace {

// The fixtures spell this type out as text, so the two must stay the same.
const QString kMailto = QStringLiteral("x-scheme-handler/mailto");

// Exec names a program rather than a missing path, so an entry counts as installed unless extra
// says otherwise. Extra lands in the same group and has to be whole lines, each with its newline.
QByteArray entry(const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=Mail\nExec=/bin/true %u\n" + extra;
}

// The ids may hold several entries separated by semicolons, tried from left to right.
QByteArray list(const QByteArray& group, const QByteArray& ids)
{
    return "[" + group + "]\nx-scheme-handler/mailto=" + ids + "\n";
}

} // namespace

TEST(SchemeHandler, FindsTheDesktopsMailProgramAsTheMimeAppsRulesSay)
{
    struct Case {
        const char* name;
        // Writes the fixture under: config/, etc/ (config dirs), data/, share/ (data dirs).
        std::function<void(const test::TempDir&)> build;
        // No value means that no handler may be found at all.
        std::optional<QString> expected; // the entry's path under the root
    };
    const Case cases[] = {
        {"the user's default",
         [](const test::TempDir& d) {
             d.write(QStringLiteral("config/mimeapps.list"), list("Default Applications", "mail.desktop"));
             d.write(QStringLiteral("share/applications/mail.desktop"), entry());
         },
         QStringLiteral("share/applications/mail.desktop")},
        {"the desktop's own list comes before the plain one",
         [](const test::TempDir& d) {
             // All three programs are installed, so only the order of the lists decides. The xfce-
             // prefix beats the plain name, and among the two prefixed lists the one in config/
             // beats the one in etc/.
             d.write(QStringLiteral("config/mimeapps.list"), list("Default Applications", "plain.desktop"));
             d.write(QStringLiteral("etc/xfce-mimeapps.list"), list("Default Applications", "xfce.desktop"));
             d.write(QStringLiteral("config/xfce-mimeapps.list"), list("Default Applications", "mine.desktop"));
             for (const char* id : {"plain", "xfce", "mine"})
                 d.write(QStringLiteral("share/applications/%1.desktop").arg(QLatin1String(id)), entry());
         },
         QStringLiteral("share/applications/mine.desktop")},
        {"a default that is not installed gives way to the next",
         [](const test::TempDir& d) {
             // No file is written for gone.desktop, so the search moves on. The dash in
             // vendor-mail.desktop can stand for a subfolder, which is how the id leads to
             // vendor/mail.desktop.
             d.write(QStringLiteral("config/mimeapps.list"),
                     list("Default Applications", "gone.desktop;vendor-mail.desktop;"));
             d.write(QStringLiteral("share/applications/vendor/mail.desktop"), entry());
         },
         QStringLiteral("share/applications/vendor/mail.desktop")},
        {"a hidden user entry deletes the system's",
         [](const test::TempDir& d) {
             d.write(QStringLiteral("config/mimeapps.list"), list("Default Applications", "mail.desktop;other.desktop"));
             // data/ comes before share/, so this entry masks the complete one of the same id
             // below. The id then counts as absent and other.desktop is next.
             d.write(QStringLiteral("data/applications/mail.desktop"), "[Desktop Entry]\nHidden=true\n");
             d.write(QStringLiteral("share/applications/mail.desktop"), entry());
             d.write(QStringLiteral("share/applications/other.desktop"), entry());
         },
         QStringLiteral("share/applications/other.desktop")},
        {"an entry whose program is missing is not installed",
         [](const test::TempDir& d) {
             d.write(QStringLiteral("config/mimeapps.list"), list("Default Applications", "mail.desktop"));
             // Exec still names /bin/true here; the missing TryExec program alone rules the entry
             // out.
             d.write(QStringLiteral("share/applications/mail.desktop"), entry("TryExec=/nonexistent/mail\n"));
         },
         std::nullopt},
        {"without a default, an added association, then an entry that names the type",
         [](const test::TempDir& d) {
             // No list file is written, so the answer rests on the MimeType line alone. The type
             // is the second item there, so the whole list has to be searched.
             d.write(QStringLiteral("share/applications/declares.desktop"),
                     entry("MimeType=text/plain;x-scheme-handler/mailto;\n"));
             d.write(QStringLiteral("share/applications/other.desktop"), entry("MimeType=text/plain;\n"));
         },
         QStringLiteral("share/applications/declares.desktop")},
        {"an added association comes before a declared one",
         [](const test::TempDir& d) {
             // This list lies beside the entries in the data folder, not in config/. As
             // added.desktop has no MimeType line, only the list can lead to it.
             d.write(QStringLiteral("data/applications/mimeapps.list"), list("Added Associations", "added.desktop"));
             d.write(QStringLiteral("share/applications/added.desktop"), entry());
             d.write(QStringLiteral("share/applications/declares.desktop"),
                     entry("MimeType=x-scheme-handler/mailto;\n"));
         },
         QStringLiteral("share/applications/added.desktop")},
        {"a removed association hides the program",
         [](const test::TempDir& d) {
             // The entry is installed and declares the type, so without this list it would be
             // found.
             d.write(QStringLiteral("config/mimeapps.list"), list("Removed Associations", "declares.desktop"));
             d.write(QStringLiteral("share/applications/declares.desktop"),
                     entry("MimeType=x-scheme-handler/mailto;\n"));
         },
         std::nullopt},
        {"a browser is not a mail program",
         [](const test::TempDir& d) {
             // Handling other schemes is not enough: the type has to match in full, not just its
             // x-scheme-handler/ part.
             d.write(QStringLiteral("share/applications/browser.desktop"),
                     entry("MimeType=x-scheme-handler/http;x-scheme-handler/https;\n"));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case keeps one fixture's files out of the next lookup.
        test::TempDir root;
        c.build(root);
        // The folders and the desktop name are handed in, in place of the ones the session running
        // the test would give. The name xfce is what makes the xfce- lists count.
        const XdgSearchPaths paths{
            .configHome = root.file(QStringLiteral("config")),
            .configDirs = {root.file(QStringLiteral("etc"))},
            .dataHome = root.file(QStringLiteral("data")),
            .dataDirs = {root.file(QStringLiteral("share"))},
            .desktops = {QStringLiteral("xfce")},
        };
        const std::optional<DesktopHandler> found = defaultHandler(kMailto, paths);
        // Stops unless both sides agree, so expected holds a value wherever it is read below.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->path, root.file(*c.expected));
        }
    }
}
