// A source configuration stored under a key other than the id it names (a hand-edited or
// damaged settings file): the key is its one identity, so finding, editing and removing it
// all meet the same entry. An entry that cannot be read at all stays in the file until a
// save really changes its key.
#include "files/Defaults.h"
#include "files/Paths.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/SourceSettings.h"
#include "sources/StoredJsonSetting.h"
#include "support/FileChecks.h"
#include "support/HandEdit.h"
#include "support/LogCapture.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace velled;

namespace {

const QString kKeyId = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString kOtherId = QStringLiteral("ffeeddccbbaa99887766554433221100");

// The settings file as a user's damaged copy holds it: the JSON value under its key.
void writeSettingsFile(const QString& key, const QByteArray& escapedJson)
{
    const QString path = paths::defaultsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[General]\n" + key.toUtf8() + "=\"@ByteArray(" + escapedJson + ")\"\n");
}

// What a store shows of its entries: key, the id the entry names, and a name to tell
// entries apart.
using Entries = QList<QPair<QString, QString>>;

struct Store {
    std::function<Entries()> entries;
    std::function<void()> editUnderKey; // the edit path: looked up by the id the entry shows
    std::function<void()> removeShown;  // the settings' remove path: by the id the entry shows
    std::shared_ptr<QObject> owner;
};

template <typename T, typename Id>
Entries entriesOf(const T& configs, Id id)
{
    Entries out;
    for (auto it = configs.cbegin(); it != configs.cend(); ++it)
        out.append({it.key(), id(it.value())});
    return out;
}

TEST(StoredSourceConfig, AnEntryUnderAnotherKeyIsKnownByItsKeyAlone)
{
    struct Case {
        const char* name;
        QString key;
        QString storedId;
        QByteArray json;
        std::function<Store(SourceSettings&)> open;
    };
    const QString keyId = kKeyId;
    const Case cases[] = {
        {"notion database", NotionTodoSources::storageKey, kOtherId,
         R"({\")" + kKeyId.toUtf8() + R"(\":{\"databaseId\":\")" + kOtherId.toUtf8()
             + R"(\",\"databaseName\":\"Tasks\",\"statusPropertyName\":\"Status\"}})",
         [keyId](SourceSettings& d) {
             auto store = std::make_shared<NotionTodoSources>(d);
             return Store{[store] { return entriesOf(store->configs(), [](const auto& c) { return c.databaseId; }); },
                          [store, keyId, &d] {
                              auto config = store->config(store->configs().value(keyId).databaseId);
                              config->statusPropertyName = QStringLiteral("State");
                              store->setConfig(test::setUp(d), *config);
                          },
                          [store, keyId, &d] { store->removeDatabase(test::setUp(d), store->configs().value(keyId).databaseId); }, store};
         }},
        {"notion page", NotionPagesSources::storageKey, kOtherId,
         R"({\")" + kKeyId.toUtf8() + R"(\":{\"pageId\":\")" + kOtherId.toUtf8() + R"(\",\"pageTitle\":\"Inbox\"}})",
         [keyId](SourceSettings& d) {
             auto store = std::make_shared<NotionPagesSources>(d);
             return Store{[store] { return entriesOf(store->configs(), [](const auto& c) { return c.pageId; }); },
                          [store, keyId, &d] { store->addPage(test::setUp(d), store->configs().value(keyId).pageId, QStringLiteral("Inbox")); },
                          [store, keyId, &d] { store->removePage(test::setUp(d), store->configs().value(keyId).pageId); }, store};
         }},
        {"trello board", TrelloBoardSources::storageKey, QStringLiteral("0123456789abcdef01234567"),
         R"({\"5f8e7d6c5b4a39281706f5e4\":{\"boardId\":\"0123456789abcdef01234567\",\"boardName\":\"Launch\"}})",
         [](SourceSettings& d) {
             const QString key = QStringLiteral("5f8e7d6c5b4a39281706f5e4");
             auto store = std::make_shared<TrelloBoardSources>(d);
             return Store{[store] { return entriesOf(store->configs(), [](const auto& c) { return c.boardId; }); },
                          [store, key, &d] {
                              auto config = store->config(store->configs().value(key).boardId);
                              config->doneListId = QStringLiteral("d1");
                              store->upsert(test::setUp(d), *config);
                          },
                          [store, key, &d] { store->removeBoard(test::setUp(d), store->configs().value(key).boardId); }, store};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(paths::defaultsFile());
        writeSettingsFile(c.key, c.json);
        {
            test::LogCapture log;
            IniDefaults defaults(paths::defaultsFile());
            SourceSettings settings(defaults);
            Store store = c.open(settings);
            ASSERT_EQ(store.entries().size(), 1);
            const QString key = store.entries()[0].first;
            EXPECT_EQ(store.entries(), (Entries{{key, key}}));
            EXPECT_TRUE(log.anyContains(QStringLiteral("names itself <private>; kept under its key")));

            // Editing it through the id it shows changes that entry, not a second one.
            store.editUnderKey();
            EXPECT_EQ(store.entries(), (Entries{{key, key}}));
        }
        {
            IniDefaults defaults(paths::defaultsFile());
            SourceSettings settings(defaults);
            Store store = c.open(settings);
            ASSERT_EQ(store.entries().size(), 1);
            store.removeShown();
            EXPECT_TRUE(store.entries().isEmpty());
            // The stored value as it was is kept aside by the first save over it.
            EXPECT_TRUE(defaults.value(c.key + QStringLiteral(".unreadable")).toByteArray().contains(c.storedId.toUtf8()));
        }
        IniDefaults defaults(paths::defaultsFile());
        SourceSettings settings(defaults);
        EXPECT_TRUE(c.open(settings).entries().isEmpty());
    }
}

// An item added again as it is stored ("Add page", "Add board", a database saved unchanged)
// while the key also holds an entry nobody can read: the file is not written, the broken
// entry stays and nothing is kept aside; the add still counts as that writer's save. The
// first save that really changes the key keeps the raw value aside and drops the entry.
TEST(StoredSourceConfig, ADamagedEntryGoesOnlyWithARealChangeOfItsKey)
{
    struct Item {
        std::function<void(const SourceRun&)> add;
        std::function<void(const SourceRun&)> remove;
        std::function<bool()> stored;
        std::shared_ptr<QObject> owner;
    };
    struct Case {
        const char* name;
        QString key;
        std::function<Item(SourceSettings&)> open;
    };
    const QString id = kKeyId;
    const Case cases[] = {
        {"notion page", NotionPagesSources::storageKey,
         [id](SourceSettings& s) {
             auto store = std::make_shared<NotionPagesSources>(s);
             return Item{[store, id](const SourceRun& run) { store->addPage(run, id, QStringLiteral("Inbox")); },
                         [store, id](const SourceRun& run) { store->removePage(run, id); },
                         [store, id] { return store->configs().contains(id); }, store};
         }},
        {"trello board", TrelloBoardSources::storageKey,
         [](SourceSettings& s) {
             const QString board = QStringLiteral("5f8e7d6c5b4a39281706f5e4");
             auto store = std::make_shared<TrelloBoardSources>(s);
             return Item{[store, board](const SourceRun& run) { store->addBoard(run, board, QStringLiteral("Launch")); },
                         [store, board](const SourceRun& run) { store->removeBoard(run, board); },
                         [store, board] { return store->configs().contains(board); }, store};
         }},
        {"notion database", NotionTodoSources::storageKey,
         [id](SourceSettings& s) {
             auto store = std::make_shared<NotionTodoSources>(s);
             NotionTodoSources::SourceConfig config;
             config.databaseId = id;
             config.databaseName = QStringLiteral("Tasks");
             config.statusPropertyName = QStringLiteral("Status");
             return Item{[store, config](const SourceRun& run) { store->setConfig(run, config); },
                         [store, id](const SourceRun& run) { store->removeDatabase(run, id); },
                         [store, id] { return store->configs().contains(id); }, store};
         }},
    };
    const QString file = paths::defaultsFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        IniDefaults defaults(file);
        SourceSettings settings(defaults);
        Item item = c.open(settings);
        const SourceRun tour = settings.beginRun(QStringLiteral("the tour"));
        item.add(tour);
        ASSERT_TRUE(item.stored());
        // The user breaks the key by hand while the program runs.
        test::editItemByHand(file, c.key, QStringLiteral("broken"), QJsonValue(42));
        const std::string damaged = test::bytesOf(file).toStdString();

        const SourceRun settingsWindow = settings.writer(QStringLiteral("the Settings window"));
        item.add(settingsWindow);
        EXPECT_EQ(test::bytesOf(file).toStdString(), damaged) << "added as it is stored, nothing is written";
        // Saved by the Settings window too, it stays when the tour's run goes back.
        settings.putBack(tour);
        EXPECT_TRUE(item.stored());
        EXPECT_EQ(test::bytesOf(file).toStdString(), damaged);

        const QByteArray raw = test::fileValues(file).value(c.key).toByteArray();
        item.remove(settingsWindow);
        EXPECT_FALSE(item.stored());
        EXPECT_EQ(test::fileValues(file).value(StoredJsonSetting::unreadableKey(c.key)).toByteArray().toStdString(),
                  raw.toStdString());
        EXPECT_FALSE(test::fileObject(file, c.key).contains(QStringLiteral("broken")));
    }
}

// A damaged value that stays in place (nothing saved over it) is read again each time the
// store hears of a change, here at each removal of an item that is not stored: what is
// damaged in it is logged once, and a different damage once more.
TEST(StoredSourceConfig, ADamagedValueLeftInPlaceIsLoggedOncePerDamage)
{
    // The store over the key, and a read of it again.
    using ReadAgain = std::function<void(const SourceRun&)>;
    struct Case {
        const char* name;
        QString key;
        QByteArray damaged;
        QByteArray otherDamage;
        std::function<ReadAgain(SourceSettings&)> open;
    };
    const auto pages = [](SourceSettings& s) -> ReadAgain {
        auto store = std::make_shared<NotionPagesSources>(s);
        return [store](const SourceRun& run) { store->removePage(run, QStringLiteral("ffffffffffffffffffffffffffffffff")); };
    };
    const QByteArray page = R"("0a1b2c3d4e5f60718293a4b5c6d7e8f9":{"pageId":"0a1b2c3d4e5f60718293a4b5c6d7e8f9","pageTitle":"Inbox"})";
    const Case cases[] = {
        {"an entry that is no object", NotionPagesSources::storageKey, "{" + page + R"(,"broken":42})",
         "{" + page + R"(,"broken":43})", pages},
        {"an entry under another id", NotionPagesSources::storageKey,
         R"({"0a1b2c3d4e5f60718293a4b5c6d7e8f9":{"pageId":"ffeeddccbbaa99887766554433221100","pageTitle":"Inbox"}})",
         R"({"0a1b2c3d4e5f60718293a4b5c6d7e8f9":{"pageId":"00112233445566778899aabbccddeeff","pageTitle":"Inbox"}})", pages},
        {"a value that is no JSON", NotionPagesSources::storageKey, "{" + page, "[" + page, pages},
        {"a list id that is no string", VdirRemindersConfig::enabledListIdsKey, R"(["a",7])", R"(["a",8])",
         [](SourceSettings& s) -> ReadAgain {
             auto store = std::make_shared<VdirRemindersConfig>(s);
             return [store](const SourceRun& run) { store->setEnabledListIds(run, {QStringLiteral("a")}); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString file = dir.file(QStringLiteral("Velled.conf"));
        {
            IniDefaults set(file);
            set.setValue(c.key, c.damaged);
        }
        test::LogCapture log;
        const auto told = [&] {
            qsizetype lines = 0;
            for (const test::LogCapture::Entry& entry : log.entries())
                lines += entry.type == QtCriticalMsg && entry.message.startsWith(c.key) ? 1 : 0;
            return lines;
        };
        IniDefaults defaults(file);
        SourceSettings settings(defaults);
        const ReadAgain readAgain = c.open(settings);
        const SourceRun pane = settings.writer(QStringLiteral("a Settings pane action"));
        const qsizetype first = told();
        ASSERT_GT(first, 0) << "the damage is told";
        for (int read = 0; read < 3; ++read)
            readAgain(pane);
        EXPECT_EQ(told(), first) << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(test::fileValues(file).value(c.key).toByteArray().toStdString(), c.damaged.toStdString())
            << "left in place";

        test::editByHand(file, c.key, c.otherDamage);
        readAgain(pane);
        const qsizetype second = told();
        EXPECT_GT(second, first) << "a new damage is told";
        for (int read = 0; read < 3; ++read)
            readAgain(pane);
        EXPECT_EQ(told(), second) << log.messages().join(u'\n').toStdString();
    }
}

} // namespace
