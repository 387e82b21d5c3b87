/*
 * Checks how a reference to a task's source becomes a link that opens it, and which references
 * give no link. A SourceReference carries the source, the id and perhaps a parent, while the
 * SourceLinkContext supplies what the reference lacks: the reminder's file and the name of the
 * current vault. Ids are checked for shape before they go into a web address, so a malformed one
 * gives no link rather than a wrong one. Obsidian links are tested twice, from a stored reference
 * and from a vault, path and block given directly.
 */
#include "app/SourceLinks.h"

#include "support/AwaitTask.h"
#include "support/TempDir.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velled;

namespace {

SourceReference ref(const QString& source, const QString& id, std::optional<QString> parent = std::nullopt)
{
    return {source, id, std::move(parent)};
}

QString text(const std::optional<QUrl>& url) { return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("<none>"); }

} // namespace

TEST(SourceLinks, WebAndFileLinksPerSource)
{
    SourceLinkContext context;
    // Shared by the whole table, though the reminder row alone depends on it: its link comes from
    // this path, not from the id "UID-1".
    context.reminderFile = QStringLiteral("/home/u/.local/share/reminders/errands/a1b2.ics");
    const QString notionId = QStringLiteral("1c2d3e4f-5a6b-7c8d-9e0f-1a2b3c4d5e6f");
    struct Case {
        const char* name;
        SourceReference ref;
        QString link;
    };
    // The Notion id has 8+4+4+4+12 = 32 digits once its dashes are dropped, and chopped(1) leaves
    // 31, which is refused. A notionPage reference links to its parent and not to its own id, so
    // without a parent there is no link even though the id is well formed.
    const Case cases[] = {
        {"notion page without dashes", ref(sourceids::notion, notionId),
         QStringLiteral("https://www.notion.so/1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f")},
        {"notion to-do opens its parent page", ref(sourceids::notionPage, QStringLiteral("ffffffffffffffffffffffffffffffff"), notionId),
         QStringLiteral("https://www.notion.so/1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f")},
        {"notion to-do without a parent", ref(sourceids::notionPage, notionId), QStringLiteral("<none>")},
        {"notion id of the wrong shape", ref(sourceids::notion, QStringLiteral("../../evil")), QStringLiteral("<none>")},
        {"notion id one digit short", ref(sourceids::notion, notionId.chopped(1)), QStringLiteral("<none>")},
        {"trello card", ref(sourceids::trello, QStringLiteral("aB3dE5gH")), QStringLiteral("https://trello.com/c/aB3dE5gH")},
        {"trello id with a path in it", ref(sourceids::trello, QStringLiteral("ab/../x")), QStringLiteral("<none>")},
        {"trello id with a query in it", ref(sourceids::trello, QStringLiteral("ab?x=1")), QStringLiteral("<none>")},
        {"reminder opens its file", ref(sourceids::reminders, QStringLiteral("UID-1")),
         QStringLiteral("file:///home/u/.local/share/reminders/errands/a1b2.ics")},
        {"source ids compare exactly", ref(QStringLiteral("Trello"), QStringLiteral("aB3dE5gH")), QStringLiteral("<none>")},
        {"unknown source", ref(QStringLiteral("jira"), QStringLiteral("X-1")), QStringLiteral("<none>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(sourceUrl(c.ref, context)), c.link);
    }

    // Without a file in the context a reminder has no link, even with a valid id.
    SourceLinkContext unresolved;
    EXPECT_EQ(sourceUrl(ref(sourceids::reminders, QStringLiteral("UID-1")), unresolved), std::nullopt);
}

TEST(SourceLinks, ObsidianReferencesOpenTheNoteInTheVaultConfiguredNow)
{
    struct Case {
        const char* name;
        QString externalId;
        std::optional<QString> vault;
        QString link;
    };
    // The id is split at its last '#'. "A#B.md#^x" gives the path "A#B.md" and the block "x"; the
    // path loses ".md", "#^x" is appended, and encoding yields "A%23B%23%5Ex". An "L12" suffix
    // marks a line and is dropped from the link, but an id with no suffix at all is refused.
    const Case cases[] = {
        {"block id", QStringLiteral("Projects/Plan.md#^b1"), QStringLiteral("Work"),
         QStringLiteral("obsidian://open?vault=Work&file=Projects/Plan%23%5Eb1")},
        {"line number", QStringLiteral("Projects/Plan.md#L12"), QStringLiteral("Work"),
         QStringLiteral("obsidian://open?vault=Work&file=Projects/Plan")},
        {"the same task after switching vaults", QStringLiteral("Projects/Plan.md#L12"), QStringLiteral("Home"),
         QStringLiteral("obsidian://open?vault=Home&file=Projects/Plan")},
        {"a '#' inside the path: split at the last one", QStringLiteral("A#B.md#^x"), QStringLiteral("Work"),
         QStringLiteral("obsidian://open?vault=Work&file=A%23B%23%5Ex")},
        {"not a task reference", QStringLiteral("Projects/Plan.md"), QStringLiteral("Work"), QStringLiteral("<none>")},
        {"no vault configured", QStringLiteral("Projects/Plan.md#L1"), std::nullopt, QStringLiteral("<none>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceLinkContext context;
        // The vault name comes from the context and is not part of the stored id, which is why the
        // same id opens in "Home" after a switch.
        context.vaultName = c.vault;
        EXPECT_EQ(text(sourceUrl(ref(sourceids::obsidian, c.externalId), context)), c.link);
    }
}

TEST(SourceLinks, ObsidianNoteLinks)
{
    struct Case {
        const char* name;
        QString vault;
        QString path;
        std::optional<QString> block;
        QString link;
    };
    // Characters with a meaning in a query must be escaped inside the values: a bare "&" in "My
    // Vault & Co" would end the vault value early. Slashes in the note path stay as they are, and
    // an empty vault name gives no link.
    const Case cases[] = {
        {"block id is appended to the note without .md", QStringLiteral("Work"), QStringLiteral("Projects/Plan.md"),
         QStringLiteral("b1"), QStringLiteral("obsidian://open?vault=Work&file=Projects/Plan%23%5Eb1")},
        {"a line number adds nothing", QStringLiteral("Work"), QStringLiteral("Projects/Plan.md"), std::nullopt,
         QStringLiteral("obsidian://open?vault=Work&file=Projects/Plan")},
        {"a path without .md keeps its text", QStringLiteral("Work"), QStringLiteral("Notes/todo.txt"), std::nullopt,
         QStringLiteral("obsidian://open?vault=Work&file=Notes/todo.txt")},
        {"names with spaces, ampersands, percent and plus", QStringLiteral("My Vault & Co"),
         QStringLiteral("a+b 100%.md"), std::nullopt,
         QStringLiteral("obsidian://open?vault=My%20Vault%20%26%20Co&file=a%2Bb%20100%25")},
        {"non-ASCII names", QStringLiteral("Notizen"), QStringLiteral("Größe.md"), std::nullopt,
         QStringLiteral("obsidian://open?vault=Notizen&file=Gr%C3%B6%C3%9Fe")},
        {"no vault", QString(), QStringLiteral("a.md"), std::nullopt, QStringLiteral("<none>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> url = obsidianNoteUrl(c.vault, c.path, c.block);
        EXPECT_EQ(text(url), c.link);
        // Reading the vault back out of the finished link shows that encoding lost nothing. Rows
        // that expect no link have nothing to parse.
        if (url) {
            const QUrlQuery query(*url);
            EXPECT_EQ(query.queryItemValue(QStringLiteral("vault"), QUrl::FullyDecoded), c.vault);
        }
    }
}
