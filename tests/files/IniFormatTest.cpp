// The settings file keeps the form QSettings gives it, so files written by earlier builds
// read the same and what we write reads the same in Qt.
#include "files/IniFormat.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>

#include <gtest/gtest.h>

using namespace velled;

namespace {

QMap<QString, QVariant> sampleValues()
{
    return {
        {QStringLiteral("Velled.Pill.RememberPosition"), true},
        {QStringLiteral("Velled.Count"), 42},
        {QStringLiteral("Velled.Big"), qlonglong(1) << 40},
        {QStringLiteral("Velled.Pill.OffsetX"), -12.5},
        {QStringLiteral("Velled.Ratio"), 1.5f},
        {QStringLiteral("Velled.Text"), QString::fromUtf8("h\xc3\xa9llo, \"w\"\\ \x01 tab\t;=x")},
        {QStringLiteral("Velled.Lead"), QStringLiteral(" both ends ")},
        {QStringLiteral("Velled.At"), QStringLiteral("@Variant(not one)")},
        {QStringLiteral("Velled.Nul"), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("1b")},
        {QStringLiteral("Velled.Control"), QString(QChar(1)) + QStringLiteral("ab9")},
        {QStringLiteral("Velled.Notion.todoSources"), QByteArray(R"({"a":{"databaseId":"a/b","next":[1,2]}})")},
        {QStringLiteral("Velled.Bytes"), QByteArray("\x00\x01\xff\x7f" "9a", 6)},
        {QStringLiteral("Velled.List"), QStringList{QStringLiteral("a"), QStringLiteral("b, c"), QStringLiteral("@x")}},
        {QStringLiteral("Velled.ListOfOne"), QStringList{QStringLiteral("a")}},
        {QStringLiteral("Velled.EmptyList"), QStringList{}},
        {QStringLiteral("Velled.IdlePause.StartedAt"), QDateTime(QDate(2026, 3, 14), QTime(9, 5, 1, 250), Qt::UTC)},
        {QStringLiteral("Velled.LocalMoment"), QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::LocalTime)},
        {QStringLiteral("Velled.Heartbeat.LastDate"), QDate(2026, 3, 14)},
        {QStringLiteral("Velled.Time"), QTime(23, 59, 58)},
        {QStringLiteral("Velled.Letter"), QVariant::fromValue(QChar(u'x'))},
        {QStringLiteral("Velled.Rect"), QRect(1, -2, 3, 4)},
        {QStringLiteral("Velled.Size"), QSize(5, 6)},
        {QStringLiteral("Velled.Point"), QPoint(-7, 8)},
        {QStringLiteral("Velled.Nothing"), QVariant()},
        {QString::fromUtf8("Velled.Unicode.\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87 %"), QString::fromUtf8("\xd0\xb7\xd0\xbd")},
        {QStringLiteral("Group/Key"), 1},
        {QStringLiteral("Group/Deeper/Key"), QStringLiteral("x")},
    };
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(IniFormat, WritesAndReadsTheFormQSettingsUses)
{
    test::TempDir dir;
    const QMap<QString, QVariant> values = sampleValues();
    const QString byQt = dir.file(QStringLiteral("qt.conf"));
    {
        QSettings settings(byQt, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    const QByteArray qtBytes = readAll(byQt);
    EXPECT_EQ(ini::write(values).toStdString(), qtBytes.toStdString());

    // A fresh path: QSettings reads the file rather than its cache of what it wrote.
    const QString copy = dir.write(QStringLiteral("copy.conf"), qtBytes);
    QSettings qtReader(copy, QSettings::IniFormat);
    const ini::Parsed parsed = ini::parse(qtBytes);
    EXPECT_TRUE(parsed.refused.isEmpty());
    EXPECT_EQ(parsed.values.keys(), qtReader.allKeys());
    for (const QString& key : qtReader.allKeys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(parsed.values.value(key), qtReader.value(key));
    }
}

TEST(IniFormat, ReadsHandEditedFilesAsQSettingsDoes)
{
    const QByteArray text = "\xef\xbb\xbf; a comment\n"
                            "[General]\n"
                            "  spaced key  =  value with trailing spaces   \n"
                            "quoted=\"  kept  \" ; a comment after\n"
                            "list=1,7, \"a,b\"\n"
                            "continued=first\\\nsecond\n"
                            "escapes=\\x41\\101\\t\\q\\\"\n"
                            "repeated=1\n"
                            "repeated=2\n"
                            "no equals sign\n"
                            "[%General]\n"
                            "k=general\n"
                            "\xef\xbb\xbfkey after a byte order mark=1\n"
                            "k\xc3\xa9y\xff=2\n"
                            "[Other%20Group]\n"
                            "k\\deeper=@@at\n"
                            "rect=@Rect(1 2 3)\n"
                            "size=@Size(4 5)\n"
                            "unclosed=\"a\n"
                            "b\"\n"
                            "[General\n"
                            "late=1\r\n";
    test::TempDir dir;
    QSettings qtReader(dir.write(QStringLiteral("hand.conf"), text), QSettings::IniFormat);
    const ini::Parsed parsed = ini::parse(text);
    // Except the line that is not UTF-8: Qt makes U+FFFD of its last byte, we read it
    // as Latin-1.
    QStringList qtKeys = qtReader.allKeys();
    const QString utf8Key = QString::fromUtf8("General/k\xc3\xa9y\xef\xbf\xbd");
    const QString latin1Key = QString::fromLatin1("General/k\xc3\xa9y\xff");
    ASSERT_TRUE(qtKeys.contains(utf8Key));
    qtKeys.replace(qtKeys.indexOf(utf8Key), latin1Key);
    qtKeys.sort();
    EXPECT_EQ(parsed.values.keys(), qtKeys);
    for (const QString& key : qtReader.allKeys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(parsed.values.value(key == utf8Key ? latin1Key : key), qtReader.value(key));
    }
    EXPECT_EQ(parsed.values.value(QStringLiteral("list")),
              QVariant(QStringList{QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("a,b")}));
    EXPECT_EQ(parsed.latin1Lines, QList<qsizetype>{15});
    EXPECT_EQ(parsed.unread, (QList<ini::Parsed::UnreadLine>{{11, ini::Parsed::Unread::noEquals}}));
}

// Where QSettings reads a line otherwise than it was written (it is not UTF-8) or not at
// all (no "=", control bytes), the reader says which line it was; a line that is not UTF-8
// but is text is read as Latin-1. A last line without its line break is read like any other
// (many editors save so): a file read whole reads as QSettings reads the same bytes.
TEST(IniFormat, NamesTheLinesItCannotReadAsWritten)
{
    using Unread = ini::Parsed::Unread;
    struct Case {
        const char* name;
        QByteArray text;
        QMap<QString, QVariant> values;
        QList<ini::Parsed::UnreadLine> unread;
        QList<qsizetype> latin1Lines;
    };
    const QString tour = QStringLiteral("Velled.Onboarding.completed");
    const QString heartbeat = QStringLiteral("Velled.HeartbeatEnabled");
    const Case cases[] = {
        {"a last line without its line break", "[General]\na=1\nb=tr", {{"a", "1"}, {"b", "tr"}}, {}, {}},
        {"an editor's save of the program's file", "[General]\nVelled.HeartbeatEnabled=false\nVelled.Onboarding.completed=true",
         {{heartbeat, "false"}, {tour, "true"}}, {}, {}},
        {"CRLF lines, the last without its break", "[General]\r\na=1\r\nb=2", {{"a", "1"}, {"b", "2"}}, {}, {}},
        {"a file of one line", "a=1", {{"a", "1"}}, {}, {}},
        {"a byte order mark and one line", "\xef\xbb\xbf[General]\na=1", {{"a", "1"}}, {}, {}},
        {"a last line in a named section", "[General]\na=1\n[Group]\nk=v", {{"a", "1"}, {"Group/k", "v"}}, {}, {}},
        {"a section's name as the last line", "[General]\na=1\n[Gro", {{"a", "1"}}, {}, {}},
        {"a comment as the last line", "[General]\na=1\n; the end", {{"a", "1"}}, {}, {}},
        {"a comment after the last value", "[General]\na=1 ; why", {{"a", "1"}}, {}, {}},
        {"blanks after the last value", "[General]\na=1 \t", {{"a", "1"}}, {}, {}},
        {"a value in quotes as the last line", "[General]\na=1\nb=\"x, y \"", {{"a", "1"}, {"b", "x, y "}}, {}, {}},
        {"quotes left open run to the end of the file", "[General]\na=1\nb=\"x\n", {{"a", "1"}, {"b", "x\n"}}, {}, {}},
        {"a list as the last line", "[General]\nl=1, \"a,b\"", {{"l", QStringList{"1", "a,b"}}}, {}, {}},
        {"a backslash ending the last value", "[General]\na=1\nb=x \\", {{"a", "1"}, {"b", "x "}}, {}, {}},
        {"a numeric escape ending the last value", "[General]\na=\\x41\\102", {{"a", "AB"}}, {}, {}},
        {"a value continued onto the last line", "[General]\na=x\\\ny", {{"a", "xy"}}, {}, {}},
        {"a last line without =", "[General]\na=1\nhand edit", {{"a", "1"}}, {{3, Unread::noEquals}}, {}},
        {"a last line with control bytes", "[General]\na=1\nb=\x01", {{"a", "1"}}, {{3, Unread::notText}}, {}},
        {"a Latin-1 last line", "[General]\npath=Caf\xe9", {{"path", QString::fromUtf8("Caf\xc3\xa9")}}, {}, {2}},
        {"a line without =", "[General]\r\na=1\r\nhand edit\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}},
         {{3, Unread::noEquals}}, {}},
        {"a Latin-1 value", "[General]\npath=/home/u/Caf\xe9 Notes\n",
         {{"path", QString::fromUtf8("/home/u/Caf\xc3\xa9 Notes")}}, {}, {2}},
        {"a Latin-1 section", "[Caf\xe9]\nk=v\n", {{QString::fromUtf8("Caf\xc3\xa9/k"), "v"}}, {}, {1}},
        {"control bytes in a line", QByteArrayLiteral("[General]\na=1\nb=\x01x\nc\0=3\n"), {{"a", "1"}},
         {{3, Unread::notText}, {4, Unread::notText}}, {}},
        {"a section's name that is not text", "[G\x02]\nx=1\n[General]\na=1\n", {{"a", "1"}},
         {{1, Unread::notText}, {2, Unread::inUnreadSection}}, {}},
        {"a byte order mark and a closing line break", "\xef\xbb\xbf[General]\na=1\n", {{"a", "1"}}, {}, {}},
    };
    test::TempDir dir;
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ini::Parsed parsed = ini::parse(c.text);
        EXPECT_EQ(parsed.values, c.values);
        EXPECT_EQ(parsed.unread, c.unread);
        EXPECT_EQ(parsed.latin1Lines, c.latin1Lines);
        EXPECT_FALSE(parsed.noise);
        EXPECT_TRUE(parsed.refused.isEmpty());
        EXPECT_EQ(parsed.readAsWritten(), c.unread.isEmpty() && c.latin1Lines.isEmpty());
        // What is read is written as UTF-8 and reads back the same, nothing replaced.
        const QByteArray written = ini::write(parsed.values);
        EXPECT_FALSE(written.contains("\xef\xbf\xbd")) << written.toStdString();
        EXPECT_EQ(ini::parse(written).values, parsed.values);
        if (!parsed.readAsWritten())
            continue;
        // A fresh path each: QSettings reads a path it has read before from its cache.
        QSettings qtReader(dir.write(QStringLiteral("case%1.conf").arg(++files), c.text), QSettings::IniFormat);
        EXPECT_EQ(parsed.values.keys(), qtReader.allKeys());
        for (const QString& key : qtReader.allKeys())
            EXPECT_EQ(parsed.values.value(key), qtReader.value(key)) << key.toStdString();
    }
}

// Texts UTF-8 does not carry as they are read back whole: a byte order mark, which a
// UTF-8 reader drops where it decodes first, and a surrogate without its partner, which
// has no UTF-8 form, are escaped; a pair stays UTF-8.
TEST(IniFormat, TextsUtf8DoesNotCarryAsTheyAreReadBack)
{
    const QChar bom(0xfeff);
    const QMap<QString, QVariant> values{
        {QStringLiteral("bomFirst"), QString(bom) + QStringLiteral("1b")},
        {QStringLiteral("bomAfterAnEscape"), QString(QChar(1)) + bom + QStringLiteral("x")},
        {QStringLiteral("bomInside"), QStringLiteral("a") + bom},
        {QStringLiteral("loneHigh"), QString(QChar(0xd800)) + QStringLiteral("a")},
        {QStringLiteral("loneLow"), QStringLiteral("a") + QChar(0xdc00)},
        {QStringLiteral("pair"), QString::fromUtf8("a\xf0\x9f\x99\x82" "b")},
    };
    const QByteArray text = ini::write(values);
    EXPECT_EQ(ini::parse(text).values, values);
    test::TempDir dir;
    QSettings qtReader(dir.write(QStringLiteral("bom.conf"), text), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_EQ(qtReader.value(it.key()), it.value()) << it.key().toStdString();
}

// Keys a save would not give back as they are: two of them would be written as one line,
// one value lost to the other. They are refused, so the file is kept aside.
TEST(IniFormat, RefusesKeysTheFileFormCannotGiveBack)
{
    const QByteArray text = "[General]\n"
                            "=empty\n"
                            "a\\\\b=double slash\n"
                            "kept=1\n"
                            "[%general]\n"
                            "x=small general\n"
                            "[General%20]\n"
                            "y=trailing space\n"
                            "[\\]\n"
                            "x=empty group\n";
    const ini::Parsed parsed = ini::parse(text);
    EXPECT_EQ(parsed.values.keys(), (QStringList{QStringLiteral("General /y"), QStringLiteral("kept")}));
    EXPECT_EQ(parsed.refused, (QStringList{QString(), QStringLiteral("//x"), QStringLiteral("a//b"), QStringLiteral("general/x")}));
    EXPECT_EQ(ini::parse(ini::write(parsed.values)).values, parsed.values);
}

} // namespace
