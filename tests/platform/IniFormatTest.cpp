// The settings file keeps the form QSettings gives it, so files written by earlier builds
// read the same and what we write reads the same in Qt.
#include "platform/IniFormat.h"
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

// One value for each kind of content the format treats in its own way: plain numbers and text,
// lists, dates, geometry, raw bytes and an invalid QVariant, under plain, grouped and non-ASCII
// keys.
QMap<QString, QVariant> sampleValues()
{
    // Several texts put a digit or hex letter straight after a control character, as in QChar(1)
    // before "ab9", where a reader could take the letters for part of the escape. Velled.Bytes
    // passes its length, 6, because it starts with a zero byte, and its literal is split so that
    // "9a" does not join the \x7f escape.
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

// A file that cannot be opened and an empty one both give an empty array.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(IniFormat, WritesAndReadsTheFormQSettingsUses)
{
    // Declared before the QSettings reader, so the folder outlives it: locals are destroyed in
    // reverse order.
    test::TempDir dir;
    const QMap<QString, QVariant> values = sampleValues();
    const QString byQt = dir.file(QStringLiteral("qt.conf"));
    {
        // The inner scope matters: QSettings writes pending changes when it is destroyed, so the
        // file is complete before it is read below.
        QSettings settings(byQt, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    const QByteArray qtBytes = readAll(byQt);
    // Byte for byte, so the order of groups and keys, the escapes and the line ends all have to
    // match Qt's.
    EXPECT_EQ(ini::write(values).toStdString(), qtBytes.toStdString());

    // A fresh path: QSettings reads the file rather than its cache of what it wrote.
    const QString copy = dir.write(QStringLiteral("copy.conf"), qtBytes);
    QSettings qtReader(copy, QSettings::IniFormat);
    const ini::Parsed parsed = ini::parse(qtBytes);
    EXPECT_TRUE(parsed.refused.isEmpty());
    // Keys are compared before values because a missing key reads as an invalid QVariant, just as
    // Velled.Nothing does, and the loop alone could not tell them apart.
    EXPECT_EQ(parsed.values.keys(), qtReader.allKeys());
    for (const QString& key : qtReader.allKeys()) {
        SCOPED_TRACE(key.toStdString());
        // The yardstick is Qt's reading and not the sample map, since the file does not keep every
        // type: the number 42 comes back as the string "42".
        EXPECT_EQ(parsed.values.value(key), qtReader.value(key));
    }
}

TEST(IniFormat, ReadsHandEditedFilesAsQSettingsDoes)
{
    // Each line is an oddity a hand edit may leave: stray spaces, comments, a continued line, a
    // repeated key, a line without "=", byte order marks, invalid UTF-8, an unclosed quote or
    // bracket, and a CRLF ending. In the escapes line \x41 and \101 are the same letter, A, once
    // in hex and once in octal (64 + 1 = 65).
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
    // Qt gets the same bytes as ini::parse and serves as the expected result, so no line needs a
    // hand-written answer.
    QSettings qtReader(dir.write(QStringLiteral("hand.conf"), text), QSettings::IniFormat);
    const ini::Parsed parsed = ini::parse(text);
    EXPECT_EQ(parsed.values.keys(), qtReader.allKeys());
    for (const QString& key : qtReader.allKeys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(parsed.values.value(key), qtReader.value(key));
    }
    // One result is also spelled out, independent of Qt: the space after the second comma is
    // dropped, and the quotes keep "a,b" as one item, giving three items and not four.
    EXPECT_EQ(parsed.values.value(QStringLiteral("list")),
              QVariant(QStringList{QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("a,b")}));
}

// Texts UTF-8 does not carry as they are read back whole: a byte order mark, which a
// UTF-8 reader drops where it decodes first, and a surrogate without its partner, which
// has no UTF-8 form, are escaped; a pair stays UTF-8.
TEST(IniFormat, TextsUtf8DoesNotCarryAsTheyAreReadBack)
{
    const QChar bom(0xfeff);
    // The mark is tried at the start, after an escaped character and inside plain text, and each
    // surrogate half alone. The pair is one character of four UTF-8 bytes; its literal is split
    // because the "b" would otherwise be read as part of the \x82 escape.
    const QMap<QString, QVariant> values{
        {QStringLiteral("bomFirst"), QString(bom) + QStringLiteral("1b")},
        {QStringLiteral("bomAfterAnEscape"), QString(QChar(1)) + bom + QStringLiteral("x")},
        {QStringLiteral("bomInside"), QStringLiteral("a") + bom},
        {QStringLiteral("loneHigh"), QString(QChar(0xd800)) + QStringLiteral("a")},
        {QStringLiteral("loneLow"), QStringLiteral("a") + QChar(0xdc00)},
        {QStringLiteral("pair"), QString::fromUtf8("a\xf0\x9f\x99\x82" "b")},
    };
    const QByteArray text = ini::write(values);
    // Every value here is a string, which the file gives back with its type, so the whole map can
    // be compared directly.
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
    // In the file each backslash in a key stands for a slash, so a\\b is the key a//b, and the
    // group [\] with x gives //x. [General%20] decodes to "General " with its space kept, a group
    // distinct from [General], whose keys carry no group at all.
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
    // The refused keys are expected in sorted order, not file order: //x comes from the last group
    // but stands second, after the empty key.
    EXPECT_EQ(parsed.refused, (QStringList{QString(), QStringLiteral("//x"), QStringLiteral("a//b"), QStringLiteral("general/x")}));
    // What was accepted must survive a save and a second read unchanged; this is the property the
    // refusals protect.
    EXPECT_EQ(ini::parse(ini::write(parsed.values)).values, parsed.values);
}

} // namespace
