// A page added while its save waits (another program holds the settings file's lock, or the
// writer is slow) and a page added by hand meanwhile: both stay, in the file and in what
// the stores show, and a put-back of the run that added the first takes back only that one.
#include "sources/SourceSettings.h"

#include "files/Defaults.h"
#include "files/IniFormat.h"
#include "sources/notion/NotionPagesSources.h"
#include "support/HandEdit.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <gtest/gtest.h>

namespace velled {
namespace {

const QString kPages = NotionPagesSources::storageKey;

QString pagesIn(const QVariant& stored)
{
    const QByteArray bytes = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
    QStringList ids = QJsonDocument::fromJson(bytes).object().keys();
    ids.sort();
    return ids.join(u',');
}

enum class Wait { lockHeld, writerHeld };

class ItemsOnTheirWay : public testing::TestWithParam<Wait> {};

TEST_P(ItemsOnTheirWay, APageThatWaitsAndAPageAddedByHandBothStay)
{
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("Velled.conf"),
                                   ini::write({{kPages, QByteArray(R"({"P1":{"title":"one"}})")}}));
    IniDefaults defaults(file);
    SourceSettings settings(defaults);
    QObject store;
    QString shown;
    settings.follow(&store, {kPages}, [&] { shown = pagesIn(defaults.value(kPages)); });
    const SourceRun run = settings.beginRun(QStringLiteral("the tour"));

    std::optional<QLockFile> lock;
    std::optional<test::HeldWriter> writer;
    if (GetParam() == Wait::lockHeld) {
        lock.emplace(file + QStringLiteral(".lock"));
        ASSERT_TRUE(lock->tryLock(0));
    }
    ASSERT_TRUE(settings.put(run, kPages, QStringLiteral("P3"), QJsonObject{{QStringLiteral("title"), QStringLiteral("three")}}));
    if (GetParam() == Wait::writerHeld) {
        writer.emplace(defaults);
        ASSERT_TRUE(test::waitUntil([&] { return defaults.saving(); }));
    }
    test::editItemByHand(file, kPages, QStringLiteral("P2"), QJsonObject{{QStringLiteral("title"), QStringLiteral("two")}},
                         {.whileSaving = writer.has_value()});
    lock.reset();
    writer.reset();
    ASSERT_TRUE(test::waitUntil([&] {
        return pagesIn(test::fileValues(file).value(kPages)) == u"P1,P2,P3" && shown == u"P1,P2,P3";
    })) << test::fileValues(file).value(kPages).toString().toStdString() << " shown " << shown.toStdString();

    // The run gives back what it added; the page added by hand is nobody's to take.
    settings.putBack(run);
    defaults.sync();
    EXPECT_EQ(pagesIn(test::fileValues(file).value(kPages)), QStringLiteral("P1,P2"));
    EXPECT_EQ(pagesIn(defaults.value(kPages)), QStringLiteral("P1,P2"));
}

INSTANTIATE_TEST_SUITE_P(EachWait, ItemsOnTheirWay, testing::Values(Wait::lockHeld, Wait::writerHeld),
                         [](const testing::TestParamInfo<Wait>& info) {
                             return std::string(info.param == Wait::lockHeld ? "LockHeld" : "WriterHeld");
                         });

} // namespace
} // namespace velled
