// The settings file keeps the form QSettings gives it, so files written by earlier builds
// read the same and what we write reads the same in Qt.
#include "files/IniFormat.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QLine>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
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
    // And a rectangle of three numbers, which Qt reads as text: it is damaged, and refused.
    const QString rect = QStringLiteral("Other Group/rect");
    ASSERT_TRUE(qtKeys.removeOne(rect));
    EXPECT_EQ(parsed.refused, QStringList{rect});
    qtKeys.sort();
    EXPECT_EQ(parsed.values.keys(), qtKeys);
    for (const QString& key : qtKeys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(parsed.values.value(key), qtReader.value(key == latin1Key ? utf8Key : key));
    }
    EXPECT_EQ(parsed.values.value(QStringLiteral("list")),
              QVariant(QStringList{QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("a,b")}));
    EXPECT_EQ(parsed.latin1Lines, QList<qsizetype>{15});
    EXPECT_EQ(parsed.unread, (QList<ini::Parsed::UnreadLine>{{11, ini::Parsed::Unread::noEquals}}));
}

// A save edits the file where its keys stand: what it gives reads in QSettings as the file
// did, with the changes; new keys go into their sections, new sections at the end; a file
// that held nothing gets what the writer gives.
TEST(IniFormat, AnEditedFileReadsAsTheFileDidWithTheChanges)
{
    const QByteArray text = "\xef\xbb\xbf; a comment\n"
                            "[General]\n"
                            "  spaced key  =  value   ; kept\n"
                            "list=1,7, \"a,b\"\n"
                            "continued=first\\\nsecond\n"
                            "repeated=1\n"
                            "[Other%20Group]\n"
                            "k\\deeper=@@at\n"
                            "size=@Size(4 5)\n"
                            "[General]\n"
                            "repeated=2\n"
                            "late=1";
    const QMap<QString, std::optional<QVariant>> changes{
        {QStringLiteral("repeated"), QVariant(3)},
        {QStringLiteral("list"), std::nullopt},
        {QStringLiteral("Other Group/k/deeper"), QVariant(QStringLiteral("a, b; c"))},
        {QStringLiteral("Other Group/new"), QVariant(QSize(1, 2))},
        {QStringLiteral("Brand New/key"), QVariant(QStringLiteral(" x "))},
        {QStringLiteral("added"), QVariant(QStringList{QStringLiteral("p"), QStringLiteral("q")})},
    };
    const QByteArray edited = ini::edit(text, changes);
    EXPECT_EQ(edited.toStdString(), "\xef\xbb\xbf; a comment\n"
                                    "[General]\n"
                                    "  spaced key  =  value   ; kept\n"
                                    "continued=first\\\nsecond\n"
                                    "repeated=1\n"
                                    "[Other%20Group]\n"
                                    "k\\deeper=\"a, b; c\"\n"
                                    "size=@Size(4 5)\n"
                                    "new=@Size(1 2)\n"
                                    "[General]\n"
                                    "repeated=3\n"
                                    "late=1\n"
                                    "added=p, q\n"
                                    "\n"
                                    "[Brand%20New]\n"
                                    "key=\" x \"\n");
    QMap<QString, QVariant> expected = ini::parse(text).values;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (*it)
            expected.insert(it.key(), ini::asStored(**it));
        else
            expected.remove(it.key());
    }
    const ini::Parsed parsed = ini::parse(edited);
    EXPECT_TRUE(parsed.readAsWritten());
    EXPECT_EQ(parsed.values, expected);
    test::TempDir dir;
    QSettings qtReader(dir.write(QStringLiteral("edited.conf"), edited), QSettings::IniFormat);
    EXPECT_EQ(qtReader.allKeys(), parsed.values.keys());
    for (const QString& key : qtReader.allKeys())
        EXPECT_EQ(parsed.values.value(key), qtReader.value(key)) << key.toStdString();

    // Nothing to edit: the writer's own form, as QSettings writes it.
    QMap<QString, std::optional<QVariant>> all;
    const QMap<QString, QVariant> values = sampleValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        all.insert(it.key(), it.value());
    EXPECT_EQ(ini::edit({}, all).toStdString(), ini::write(values).toStdString());
}

using Changes = QMap<QString, std::optional<QVariant>>;

// Each value as the file writes it: the file keeps no types.
QMap<QString, QByteArray> asWritten(const QMap<QString, QVariant>& values)
{
    QMap<QString, QByteArray> texts;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        texts.insert(it.key(), ini::valueText(*it));
    return texts;
}

// A file of `size` bytes: one long value in [General].
QByteArray fileOfSize(qsizetype size)
{
    const QByteArray head = "[General]\nA=";
    return head + QByteArray(size - head.size() - 1, 'x') + '\n';
}

// A save writes what was meant or nothing: what it gives reads back (by our reader and by
// QSettings) as the file with exactly the changes made, every other line byte for byte; a
// last line left open takes nothing in; what would not read so is refused.
TEST(IniFormat, ASaveReadsBackAsTheFileWithTheChangesOrIsRefused)
{
    using Kind = ini::Refusal::Kind;
    const QString x = QStringLiteral("Velled.Pill.CustomOffsetX");
    const QString y = QStringLiteral("Velled.Pill.CustomOffsetY");
    const QByteArray head = "[General]\nVelled.Onboarding.Completed=true\n";
    const Changes setXAddY{{x, QVariant(40)}, {y, QVariant(30)}};
    const Changes addY{{y, QVariant(30)}};
    const Changes newSection{{QStringLiteral("Pill/Edge"), QVariant(QStringLiteral("top"))}};
    const QByteArray yLine = "Velled.Pill.CustomOffsetY=30\n";
    struct Cell {
        const char* name;
        QByteArray file;
        Changes changes;
        QByteArray saved; // what is written, unless refused
        std::optional<Kind> refused = std::nullopt;
        const char* why = ""; // part of the refusal's text
    };
    const Cell cells[] = {
        // A quote never closed on the last line.
        // The value replaced closes the line: Y goes after it.
        {"open quote: X set, Y added", head + "Velled.Pill.CustomOffsetX=\"12\n", setXAddY,
         head + "Velled.Pill.CustomOffsetX=40\n" + yLine},
        {"open quote: Y added", head + "Velled.Pill.CustomOffsetX=\"12\n", addY,
         head + yLine + "Velled.Pill.CustomOffsetX=\"12\n"},
        {"open quote: a new section", head + "Velled.Pill.CustomOffsetX=\"12\n", newSection,
         "[Pill]\nEdge=top\n\n" + head + "Velled.Pill.CustomOffsetX=\"12\n"},
        {"open quote, no final break: X set, Y added", head + "Velled.Pill.CustomOffsetX=\"12", setXAddY,
         head + "Velled.Pill.CustomOffsetX=40\nVelled.Pill.CustomOffsetY=30"},
        {"open quote in a named section: a key there and a new section",
         "[General]\nA=true\n[Pill]\nX=\"12\n", {{QStringLiteral("Pill/Y"), QVariant(30)}, {QStringLiteral("Other/k"), QVariant(1)}},
         "[General]\nA=true\n[Other]\nk=1\n\n[Pill]\nY=30\nX=\"12\n"},
        {"open quote on a line without =: a key and a new section", "[General]\nA=true\nhand \"note\n",
         {{y, QVariant(30)}, {QStringLiteral("Pill/Edge"), QVariant(QStringLiteral("top"))}},
         "[Pill]\nEdge=top\n\n[General]\nA=true\n" + yLine + "hand \"note\n"},
        {"open quote, CRLF: X set, Y added", "[General]\r\nA=true\r\nVelled.Pill.CustomOffsetX=\"12\r\n", setXAddY,
         "[General]\r\nA=true\r\nVelled.Pill.CustomOffsetX=40\r\nVelled.Pill.CustomOffsetY=30\r\n"},
        {"open quote after a BOM, no header: Y added", "\xef\xbb\xbfVelled.Pill.CustomOffsetX=\"12\n", addY,
         "\xef\xbb\xbf" + yLine + "Velled.Pill.CustomOffsetX=\"12\n"},
        {"open quote after a BOM, no header: a new section goes first, the lines after it keep [General]",
         "\xef\xbb\xbfVelled.Pill.CustomOffsetX=\"12\n", newSection,
         "\xef\xbb\xbf[Pill]\nEdge=top\n\n[General]\nVelled.Pill.CustomOffsetX=\"12\n"},
        {"no header, a line not read left open: a key before it", "hello\n\x01\"x\n", addY, "hello\n" + yLine + "\x01\"x\n"},
        {"no header, a line not read left open: a new section first", "hello\n\x01\"x\n", newSection,
         "[Pill]\nEdge=top\n\n[General]\nhello\n\x01\"x\n"},
        {"a refused value left open after a BOM: Y added", "\xef\xbb\xbf" "C=@Rect(1 2 \"3\n", addY,
         "\xef\xbb\xbf" + yLine + "C=@Rect(1 2 \"3\n"},
        // A backslash that takes the line break, or ends the file.
        {"backslash before the final break: X set, Y added", head + "Velled.Pill.CustomOffsetX=12\\\n", setXAddY,
         head + "Velled.Pill.CustomOffsetX=40\n" + yLine},
        {"backslash before the final break: Y added", head + "Velled.Pill.CustomOffsetX=12\\\n", addY,
         head + yLine + "Velled.Pill.CustomOffsetX=12\\\n"},
        {"backslash at the end: Y added", head + "Velled.Pill.CustomOffsetX=12\\", addY,
         head + yLine + "Velled.Pill.CustomOffsetX=12\\"},
        {"backslash at the end: a new section", head + "Velled.Pill.CustomOffsetX=12\\", newSection,
         head + "Velled.Pill.CustomOffsetX=12\\\n\n[Pill]\nEdge=top\n"},
        {"a refused value ending in a backslash at the end: a new section", head + "C=@Rect(1 2 3\\", newSection,
         head + "C=@Rect(1 2 3\\\n\n[Pill]\nEdge=top\n"},
        {"a header ending in a backslash at the end: a key there", "[General]\nA=1\n[Pill]\\", newSection,
         "[General]\nA=1\n[Pill]\\\n\nEdge=top"},
        {"a backslash taking a pair of breaks at the end, no header: a new section after a line between",
         "\xef\xbb\xbf=\xc9\r\\\n", {{QStringLiteral("P/E"), QVariant(QString())}}, "\xef\xbb\xbf=\xc9\r\\\n\r\r[P]\rE=\r"},
        // Closed lines.
        {"no final break: X set, Y added", head + "Velled.Pill.CustomOffsetX=12", setXAddY,
         head + "Velled.Pill.CustomOffsetX=40\nVelled.Pill.CustomOffsetY=30"},
        {"lines the reader does not use stay", "[General]\nA=1\nno equals\nB=\x01\nC=@Rect(1 2 3)\nX=2\n",
         {{QStringLiteral("A"), std::nullopt}, {QStringLiteral("X"), QVariant(40)}, {QStringLiteral("Y"), QVariant(30)}},
         "[General]\nno equals\nB=\x01\nC=@Rect(1 2 3)\nX=40\nY=30\n"},
        {"a BOM and a first line removed: an indented line not read comes first", "\xef\xbb\xbf" "C=1\n  no equals\n",
         {{QStringLiteral("C"), std::nullopt}}, "\xef\xbb\xbf  no equals\n"},
        {"a refused value set", "[General]\nC=@Rect(1 2 3)\nB=\x01\n", {{QStringLiteral("C"), QVariant(QStringLiteral("x"))}},
         "[General]\nC=x\nB=\x01\n"},
        // A line read as Latin-1 whose key is not plain ASCII: once its value is replaced the
        // line is UTF-8, and the key is written again so that it reads as before.
        {"a Latin-1 line with a key of UTF-8 bytes: its value set", "[General]\nk\xc3\xa9y=\xff\n",
         {{QString::fromLatin1("k\xc3\xa9y"), QVariant(QStringLiteral("x"))}}, "[General]\nk%C3%A9y=x\n"},
        {"a BOM before a Latin-1 first line: its value set", "\xef\xbb\xbf" "C=\x80\n",
         {{QString::fromLatin1("\xef\xbb\xbf" "C"), QVariant(QStringLiteral("x"))}}, "\xef\xbb\xbf%EF%BB%BF" "C=x\n"},
        {"a Latin-1 line with a key of ASCII: its value set", "[General]\nkey=\xff\n",
         {{QStringLiteral("key"), QVariant(QStringLiteral("x"))}}, "[General]\nkey=x\n"},
        {"a value the key holds in another spelling", "[General]\nX = \"12\" ; why\n", {{QStringLiteral("X"), QVariant(12)}},
         "[General]\nX = \"12\" ; why\n"},
        // What cannot be written so.
        {"a removal that tips the file into noise", "[General]\nA=1\nB=2\n\x01\n\x02\n\x03\n", {{QStringLiteral("A"), std::nullopt}},
         {}, Kind::wouldNotReadBack, "set aside whole"},
        // The file would be noise with the new key among its lines, not with its own header.
        {"removals that would tip the file into noise, and a new key that takes a header along",
         "[General]\nA=1\nB=2\n\x01\n\x02\n\x03\n",
         {{QStringLiteral("A"), std::nullopt}, {QStringLiteral("B"), std::nullopt}, {y, QVariant(30)}},
         "[General]\n\x01\n\x02\n\x03\n\n[General]\n" + yLine},
        // A key put first keeps the byte order mark off the Latin-1 line a removal brings up.
        {"a BOM, a first line removed: a new key of [General] goes first", "\xef\xbb\xbf" "A=1\nB=Caf\xe9\n[Pill]\nX=1\n",
         {{QStringLiteral("A"), std::nullopt}, {y, QVariant(30)}}, "\xef\xbb\xbf" + yLine + "B=Caf\xe9\n[Pill]\nX=1\n"},
        {"a BOM, a first line removed: a new key of [General] first lets a key of another section in",
         "\xef\xbb\xbf" "A=1\nB=Caf\xe9\n[Pill]\nX=1\n",
         {{QStringLiteral("A"), std::nullopt}, {y, QVariant(30)}, {QStringLiteral("Pill/Z"), QVariant(1)}},
         "\xef\xbb\xbf" + yLine + "B=Caf\xe9\n[Pill]\nX=1\nZ=1\n"},
        // The first line after a BOM, read as Latin-1 and left open: no new key can go before
        // it (the BOM would leave it) nor after it. Set to the value it holds, it is written
        // anew all the same, closed, and the key goes after it.
        {"a BOM before a Latin-1 line left open, set to what it holds: a new key after it written anew",
         "\xef\xbb\xbf" "C=\"caf\xe9\n", {{QString::fromLatin1("\xef\xbb\xbf" "C"), QVariant(QString::fromLatin1("caf\xe9\n"))}, {y, QVariant(30)}},
         "\xef\xbb\xbf%EF%BB%BF" "C=caf\xc3\xa9\\n\n" + yLine},
        {"a BOM before a Latin-1 line left open, set to what it holds: alone, it keeps its line",
         "\xef\xbb\xbf" "C=\"caf\xe9\n", {{QString::fromLatin1("\xef\xbb\xbf" "C"), QVariant(QString::fromLatin1("caf\xe9\n"))}},
         "\xef\xbb\xbf" "C=\"caf\xe9\n"},
        {"a BOM, a first line removed: a Latin-1 line after it would read under another key",
         "\xef\xbb\xbf" "A=1\nB=Caf\xe9\n", {{QStringLiteral("A"), std::nullopt}}, {}, Kind::wouldNotReadBack,
         "would not read back"},
        {"a map", head, {{x, QVariant(QVariantMap{{QStringLiteral("a"), 1}})}},
         head + "Velled.Pill.CustomOffsetX=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\x61\\0\\0\\0\\x2\\0\\0\\0\\x1)\n"},
        {"a value the file cannot give back", head,
         {{x, QVariant(QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), 1}}}})}}, {},
         Kind::wouldNotReadBack, "inside a list or map"},
        {"at the size limit", fileOfSize(ini::kMaxFileBytes - yLine.size()), addY,
         fileOfSize(ini::kMaxFileBytes - yLine.size()) + yLine},
        {"one past the size limit", fileOfSize(ini::kMaxFileBytes - yLine.size() + 1), addY, {}, Kind::tooLarge,
         "would grow past"},
        {"a file over the size limit", fileOfSize(ini::kMaxFileBytes + 1), {{QStringLiteral("A"), std::nullopt}}, {},
         Kind::tooLarge, "is larger than"},
    };
    test::TempDir dir;
    int files = 0;
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        const auto saved = ini::checkedBytesToWrite({}, c.file, c.changes);
        if (c.refused) {
            EXPECT_FALSE(saved.has_value()) << saved->left(300).toStdString();
            if (!saved) {
                EXPECT_EQ(saved.error().kind, *c.refused);
                EXPECT_TRUE(saved.error().why.contains(QLatin1String(c.why))) << saved.error().why.toStdString();
            }
            continue;
        }
        EXPECT_TRUE(saved.has_value()) << saved.error().why.toStdString();
        if (!saved)
            continue;
        EXPECT_EQ(saved->toStdString(), c.saved.toStdString());
        QMap<QString, QByteArray> expected = asWritten(ini::parse(c.file).values);
        for (auto it = c.changes.cbegin(); it != c.changes.cend(); ++it) {
            if (*it)
                expected.insert(it.key(), ini::valueText(**it));
            else
                expected.remove(it.key());
        }
        const ini::Parsed parsed = ini::parse(*saved);
        EXPECT_EQ(asWritten(parsed.values), expected);
        if (!parsed.readAsWritten())
            continue;
        QSettings qtReader(dir.write(QStringLiteral("save%1.conf").arg(++files), *saved), QSettings::IniFormat);
        EXPECT_EQ(qtReader.allKeys(), parsed.values.keys());
        for (const QString& key : qtReader.allKeys())
            EXPECT_EQ(ini::valueText(qtReader.value(key)), ini::valueText(parsed.values.value(key))) << key.toStdString();
    }
}

// What QSettings reads from `bytes`, at a path it has not read before (it keeps what it read).
QMap<QString, QVariant> readByQt(const test::TempDir& dir, const QByteArray& bytes)
{
    static int files = 0;
    QSettings qt(dir.write(QStringLiteral("qt%1.conf").arg(++files), bytes), QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : qt.allKeys())
        values.insert(key, qt.value(key));
    return values;
}

// A file without a header whose last line is left open (a quote never closed, a backslash at
// its end; a key's line or one not read) takes every change, with or without a byte order
// mark, CRLF, a line not read before it, a final line break: a new key of [General] goes
// after its last line where that line is closed and before the open one where not; a new
// section at the end where a backslash lets it, else first, the lines after it under a
// [General] of their own; a value is replaced where it stands, a key's line goes. QSettings
// reads what is saved as the file with the changes.
TEST(IniFormat, AFileWithoutAHeaderAndAnOpenLastLineTakesEveryChange)
{
    struct Open {
        const char* name;
        QByteArray line;
        bool isKey;     // the line gives X its value
        bool backslash; // left open by a backslash at its end, which one blank line closes
    };
    const Open opens[] = {
        {"X left open by a quote", "X=\"12", true, false},
        {"X left open by a backslash", "X=12\\", true, true},
        {"a line not read left open by a quote", "\x01\"x", false, false},
    };
    const QByteArray bom = "\xef\xbb\xbf";
    test::TempDir dir;
    int cells = 0;
    for (const Open& open : opens) {
        for (const bool withBom : {false, true}) {
            for (const bool crlf : {false, true}) {
                for (const bool damaged : {false, true}) {
                    for (const bool finalBreak : {false, true}) {
                        const QByteArray br = crlf ? "\r\n" : "\n";
                        const QByteArray lead = withBom ? bom : QByteArray();
                        const QByteArray notRead = damaged ? "\x02 not read" + br : QByteArray();
                        const QByteArray tail = open.line + (finalBreak ? br : QByteArray());
                        const QByteArray a = "A=1" + br + "B=2" + br;
                        const QByteArray file = lead + a + notRead + tail;
                        struct Cell {
                            const char* name;
                            Changes changes;
                            QByteArray saved;
                            bool refused = false;
                        };
                        QList<Cell> cells_ = {
                            {"a new key", {{QStringLiteral("Y"), QVariant(30)}},
                             open.isKey ? lead + a + notRead + "Y=30" + br + tail : lead + a + "Y=30" + br + notRead + tail},
                            {"a key of a new section", {{QStringLiteral("Pill/Edge"), QVariant(QStringLiteral("top"))}},
                             open.backslash ? file + (finalBreak ? QByteArray() : br) + br + "[Pill]" + br + "Edge=top" + br
                                            : lead + "[Pill]" + br + "Edge=top" + br + br + "[General]" + br + a + notRead + tail},
                            {"A set", {{QStringLiteral("A"), QVariant(7)}}, lead + "A=7" + br + "B=2" + br + notRead + tail},
                            // Where more lines would not be text than would, the file would be set
                            // aside whole: the save is refused.
                            {"A removed", {{QStringLiteral("A"), std::nullopt}}, lead + "B=2" + br + notRead + tail,
                             (damaged ? 1 : 0) + (open.isKey ? 0 : 1) > 1 + (open.isKey ? 1 : 0)},
                        };
                        if (open.isKey) {
                            cells_.append({"X set", {{QStringLiteral("X"), QVariant(40)}},
                                           lead + a + notRead + "X=40" + (finalBreak ? br : QByteArray())});
                            cells_.append({"X removed", {{QStringLiteral("X"), std::nullopt}}, lead + a + notRead});
                        }
                        for (const Cell& c : cells_) {
                            SCOPED_TRACE(QStringLiteral("%1, %2%3%4%5: %6")
                                             .arg(QLatin1String(open.name), QLatin1String(withBom ? "BOM, " : ""),
                                                  QLatin1String(crlf ? "CRLF, " : ""),
                                                  QLatin1String(damaged ? "a line not read, " : ""),
                                                  QLatin1String(finalBreak ? "final break" : "no final break"),
                                                  QLatin1String(c.name))
                                             .toStdString());
                            ++cells;
                            const auto saved = ini::checkedBytesToWrite({}, file, c.changes);
                            if (c.refused) {
                                EXPECT_FALSE(saved.has_value()) << saved->toStdString();
                                if (!saved) {
                                    EXPECT_EQ(saved.error().kind, ini::Refusal::Kind::wouldNotReadBack);
                                    EXPECT_TRUE(saved.error().why.contains(QLatin1String("set aside whole")));
                                }
                                continue;
                            }
                            EXPECT_TRUE(saved.has_value()) << saved.error().why.toStdString();
                            if (!saved)
                                continue;
                            EXPECT_EQ(saved->toStdString(), c.saved.toStdString());
                            QMap<QString, QVariant> expected = readByQt(dir, file);
                            for (auto it = c.changes.cbegin(); it != c.changes.cend(); ++it) {
                                if (*it)
                                    expected.insert(it.key(), (*it)->toString());
                                else
                                    expected.remove(it.key());
                            }
                            EXPECT_EQ(readByQt(dir, *saved), expected);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(cells, 3 * 16 * 4 + 2 * 16 * 2);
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

// Whether `read` is `expected`: of the same type and equal (a moment: the same moment, as Qt
// gives one in a named zone back in its zone and we in UTC).
bool sameRead(const QVariant& read, const QVariant& expected)
{
    if (read.metaType() != expected.metaType())
        return false;
    if (expected.metaType().id() == QMetaType::QDateTime)
        return read.toDateTime().toMSecsSinceEpoch() == expected.toDateTime().toMSecsSinceEpoch();
    return read == expected;
}

std::string shown(const QVariant& value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

// Every type the settings' API can be handed is either written in a form both readers give
// back (ours and QSettings: texts for Booleans and numbers, as the file keeps no types), the
// form QSettings itself writes, or named at once as one the file cannot keep, and a save of
// it refused with that reason.
TEST(IniFormat, EveryTypeTheSettingsTakeReadsBackOrIsNamedAtOnce)
{
    const QString text = QStringLiteral("text");
    const QDateTime utc(QDate(2026, 3, 14), QTime(9, 5, 1, 250), Qt::UTC);
    const QDateTime berlin(QDate(2026, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin"));
    const QDateTime atOffset(QDate(2026, 3, 14), QTime(9, 5), Qt::OffsetFromUTC, 19800);
    const QVariantMap map{{QStringLiteral("a"), 1}, {QStringLiteral("b"), text}, {QStringLiteral("c"), true},
                          {QStringLiteral("d"), QByteArray("\0z", 2)}, {QStringLiteral("e"), QDate(2026, 3, 14)},
                          {QStringLiteral("f"), 0.5}, {QStringLiteral("g"), QVariant()}, {QStringLiteral("h"), utc}};
    struct Cell {
        const char* name;
        QVariant value;
        QVariant back = {};    // what both readers give back
        const char* why = nullptr; // named as not kept, with this in the reason
    };
    const Cell cells[] = {
        {"text", QStringLiteral("a, b; \"c\""), QStringLiteral("a, b; \"c\"")},
        {"no text", QString(), QString()},
        {"bytes", QByteArray("\0\x01\xff", 3), QByteArray("\0\x01\xff", 3)},
        {"true", true, QStringLiteral("true")},
        {"false", false, QStringLiteral("false")},
        {"an integer", -7, QStringLiteral("-7")},
        {"an unsigned integer", 7u, QStringLiteral("7")},
        {"a long long", qlonglong(1) << 40, QStringLiteral("1099511627776")},
        {"an unsigned long long", ~qulonglong(0), QStringLiteral("18446744073709551615")},
        {"a real", 0.1, QStringLiteral("0.1")},
        {"a real that is no number", qQNaN(), QStringLiteral("nan")},
        {"a real of single precision", 1.1f, QStringLiteral("1.100000023841858")},
        {"a short", QVariant::fromValue<short>(-5), QVariant::fromValue<short>(-5)},
        {"an unsigned short", QVariant::fromValue<ushort>(5), QVariant::fromValue<ushort>(5)},
        {"a long", QVariant::fromValue<long>(1L << 40), QVariant::fromValue<long>(1L << 40)},
        {"an unsigned long", QVariant::fromValue<ulong>(7), QVariant::fromValue<ulong>(7)},
        {"a char", QVariant::fromValue<char>('a'), QVariant::fromValue<char>('a')},
        {"a signed char", QVariant::fromValue<signed char>(-3), QVariant::fromValue<signed char>(-3)},
        {"an unsigned char", QVariant::fromValue<uchar>(200), QVariant::fromValue<uchar>(200)},
        {"a character", QVariant::fromValue(QChar(u'\u00e9')), QVariant::fromValue(QChar(u'\u00e9'))},
        {"a list of texts", QStringList{text, QStringLiteral("b,c")}, QStringList{text, QStringLiteral("b,c")}},
        {"a list of one text", QStringList{text}, text},
        {"an empty list of texts", QStringList{}, QVariant()},
        {"a list of values", QVariantList{1, text}, QStringList{QStringLiteral("1"), text}},
        {"a list of one value", QVariantList{1}, QVariantList{1}},
        {"an empty list", QVariantList{}, QVariant()},
        {"a list holding a list and a map", QVariantList{QStringList{text}, map, QDate(2026, 3, 14)},
         QVariantList{QStringList{text}, map, QDate(2026, 3, 14)}},
        {"a map", map, map},
        {"an empty map", QVariantMap(), QVariantMap()},
        {"a moment in UTC", utc, utc},
        {"a moment at an offset", atOffset, atOffset},
        {"a moment in a named zone", berlin, berlin},
        {"a local moment", QDateTime(QDate(2026, 3, 14), QTime(9, 5)), QDateTime(QDate(2026, 3, 14), QTime(9, 5))},
        {"a date", QDate(2026, 3, 14), QDate(2026, 3, 14)},
        {"a time", QTime(23, 59, 58, 999), QTime(23, 59, 58, 999)},
        {"a size", QSize(5, 6), QSize(5, 6)},
        {"a point", QPoint(-7, 8), QPoint(-7, 8)},
        {"a rectangle", QRect(1, -2, 3, 4), QRect(1, -2, 3, 4)},
        {"a size of reals", QSizeF(0.5, 2), QSizeF(0.5, 2)},
        {"a point of reals", QPointF(0.5, -2), QPointF(0.5, -2)},
        {"a rectangle of reals", QRectF(0.5, 1, 2, 3.25), QRectF(0.5, 1, 2, 3.25)},
        {"a line", QLine(1, 2, 3, 4), QLine(1, 2, 3, 4)},
        {"a line of reals", QLineF(1, 2, 3, 4.5), QLineF(1, 2, 3, 4.5)},
        {"nothing", QVariant(), QVariant()},

        {"a URL", QUrl(QStringLiteral("https://example.com")), {}, "a value of type QUrl cannot be kept"},
        {"a hash", QVariantHash{{QStringLiteral("a"), 1}}, {}, "a value of type QVariantHash cannot be kept"},
        {"a list of byte arrays", QVariant::fromValue(QByteArrayList{"a", "b"}), {}, "a value of type QByteArrayList cannot be kept"},
        {"an id", QUuid::createUuid(), {}, "a value of type QUuid cannot be kept"},
        {"a null pointer", QVariant::fromValue(nullptr), {}, "a value of type std::nullptr_t cannot be kept"},
        {"a URL in a map", QVariantMap{{QStringLiteral("a"), QUrl(QStringLiteral("https://example.com"))}}, {}, "a value of type QUrl cannot be kept"},
        {"a URL in a list", QVariantList{1, QUrl(QStringLiteral("https://example.com"))}, {}, "a value of type QUrl cannot be kept"},
        {"a map in a map", QVariantMap{{QStringLiteral("a"), map}}, {}, "inside a list or map"},
        {"a list of texts in a map", QVariantMap{{QStringLiteral("a"), QStringList{text}}}, {}, "inside a list or map"},
        {"a list in a list of one", QVariantList{QVariantList{1, 2}}, {}, "inside a list or map"},
        {"a list in a map in a list", QVariantList{QVariantMap{{QStringLiteral("a"), QVariantList{}}}, 1}, {},
         "inside a list or map"},
        {"an empty date", QDate(), {}, "would not read back"},
        {"an empty time", QTime(), {}, "would not read back"},
        {"an empty moment", QDateTime(), {}, "would not read back"},
        {"a date before the older stream's first day", QDate(-5000, 1, 1), {}, "would not read back"},
        {"a moment at an offset in a map", QVariantMap{{QStringLiteral("t"), atOffset}}, {}, "would not read back"},
        {"an empty date in a list of one", QVariantList{QDate()}, {}, "would not read back"},
    };
    test::TempDir dir;
    int files = 0;
    const QString key = QStringLiteral("k");
    const QByteArray file = "[General]\nA=1\n";
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        const auto unwritable = ini::unwritable(c.value);
        const auto saved = ini::checkedBytesToWrite({}, file, {{key, c.value}});
        if (c.why) {
            EXPECT_TRUE(unwritable && unwritable->contains(QLatin1String(c.why))) << unwritable.value_or(QString()).toStdString();
            EXPECT_FALSE(saved.has_value());
            if (unwritable && !saved)
                EXPECT_EQ(saved.error().why, *unwritable);
            continue;
        }
        EXPECT_FALSE(unwritable.has_value()) << unwritable->toStdString();
        // What QSettings writes, and what it reads back from it.
        const QString byQt = dir.file(QStringLiteral("qt%1.conf").arg(++files));
        {
            QSettings qt(byQt, QSettings::IniFormat);
            qt.setValue(key, c.value);
        }
        const QByteArray qtBytes = readAll(byQt);
        EXPECT_EQ(ini::write({{key, c.value}}).toStdString(), qtBytes.toStdString());
        QSettings qtReader(dir.write(QStringLiteral("copy%1.conf").arg(files), qtBytes), QSettings::IniFormat);
        EXPECT_TRUE(sameRead(qtReader.value(key), c.back)) << shown(qtReader.value(key));
        // What a save writes, read back by ours.
        EXPECT_TRUE(saved.has_value()) << saved.error().why.toStdString();
        if (!saved)
            continue;
        const ini::Parsed parsed = ini::parse(*saved);
        EXPECT_TRUE(parsed.readAsWritten());
        EXPECT_TRUE(sameRead(parsed.values.value(key), c.back)) << shown(parsed.values.value(key));
        EXPECT_EQ(parsed.values.value(QStringLiteral("A")), QVariant(QStringLiteral("1")));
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

// The bytes Qt streams a value as in a stored form: Qt 4.0's stream in "@Variant(",
// Qt 5.6's in "@DateTime(".
QByteArray streamed(const QVariant& value, QDataStream::Version version = QDataStream::Qt_4_0)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
    return bytes;
}

QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
    return out;
}

// A settings file holding `payload` in the stored form `form` ("@Variant(") under "k",
// escaped as the writer escapes every binary form.
QByteArray fileWith(QByteArrayView form, const QByteArray& payload)
{
    QByteArray text = ini::write({{QStringLiteral("k"), payload}});
    const qsizetype at = text.indexOf("@ByteArray(");
    return text.replace(at, 11, form.toByteArray());
}

QByteArray fileWith(const QVariant& value) { return ini::write({{QStringLiteral("k"), value}}); }
QByteArray fileWithLine(QByteArrayView value) { return "[General]\nk=" + value.toByteArray() + '\n'; }

// A value in a stored form ("@Variant(...)", "@DateTime(...)", "@Rect(...)" and their kin)
// is read only when the whole of it is used and it gives a valid value; anything else is
// refused, as Qt would read it as something else and a save would write that back in its
// place: the damage would go without a trace.
TEST(IniFormat, ReadsAStoredValueOnlyWhenItIsWholeAndValid)
{
    const QDateTime utc(QDate(2026, 3, 14), QTime(9, 5, 1, 250), Qt::UTC);
    const QByteArray moment = streamed(utc, QDataStream::Qt_5_6);
    // Type, null flag, Julian day, milliseconds in the day, kind of time (UTC).
    const QByteArray dateTimeHead = bigEndian(16, 4) + '\0';
    const QByteArray day = bigEndian(2461114, 8);
    const QByteArray nine = bigEndian(9 * 3600 * 1000, 4);
    ASSERT_EQ(moment, dateTimeHead + day + bigEndian(9 * 3600 * 1000 + 5 * 60 * 1000 + 1250, 4) + '\1');
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<QVariant> value; // nothing: refused
        // Written back it is the same file: the writer's own form.
        bool sameText = false;
        // Qt would write it back as it is, though it holds no value or one of a kind that
        // is not read.
        bool qtKeepsIt = false;
    };
    const QVariantMap plainMap{{QStringLiteral("a"), 1},
                               {QStringLiteral("b"), QStringLiteral("x)")},
                               {QStringLiteral("c"), QByteArray("\0y", 2)},
                               {QStringLiteral("d"), QDate(2026, 3, 14)},
                               {QStringLiteral("e"), QVariant()},
                               {QStringLiteral("f"), QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::UTC)}};
    // A map's type and count, and entries "a" and "b" holding a number.
    const QByteArray mapHead = bigEndian(8, 4);
    const QByteArray entryA = bigEndian(2, 4) + QByteArray("\0a", 2) + bigEndian(2, 4) + bigEndian(1, 4);
    const QByteArray entryB = bigEndian(2, 4) + QByteArray("\0b", 2) + bigEndian(2, 4) + bigEndian(1, 4);
    const Case cases[] = {
        // Each kind in the form the writer gives it.
        {"bytes", fileWith(QByteArray("\x00\x01\xff)(9", 6)), QByteArray("\x00\x01\xff)(9", 6), true},
        {"text holding a NUL", fileWith(QString(QStringLiteral("a")) + QChar(0) + u'b'),
         QString(QStringLiteral("a")) + QChar(0) + u'b', true},
        {"a moment in UTC", fileWith(utc), utc, true},
        {"a local moment", fileWith(QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::LocalTime)),
         QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::LocalTime), true},
        {"a moment at an offset", fileWith(QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::OffsetFromUTC, 19800)),
         QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::OffsetFromUTC, 19800), true},
        {"a date", fileWith(QDate(2026, 3, 14)), QDate(2026, 3, 14), true},
        {"a time", fileWith(QTime(23, 59, 58, 999)), QTime(23, 59, 58, 999), true},
        {"a character", fileWith(QVariant::fromValue(QChar(u'\u00e9'))), QVariant::fromValue(QChar(u'\u00e9')), true},
        {"a rectangle", fileWith(QRect(1, -2, 3, 4)), QRect(1, -2, 3, 4), true},
        {"a size", fileWith(QSize(5, 6)), QSize(5, 6), true},
        {"a point", fileWith(QPoint(-7, 8)), QPoint(-7, 8), true},
        {"a rectangle of reals", fileWith(QRectF(0.5, 1, 2, 3.25)), QRectF(0.5, 1, 2, 3.25), true},
        {"a line", fileWith(QLine(1, 2, 3, 4)), QLine(1, 2, 3, 4), true},
        {"nothing", fileWith(QVariant()), QVariant(), true},
        {"a map of plain values", fileWith(plainMap), plainMap, true},
        {"an empty map", fileWith(QVariantMap()), QVariantMap(), true},
        {"a list of one", fileWith(QVariantList{QSize(1, 2)}), QVariantList{QSize(1, 2)}, true},
        {"a list holding a list of texts and a map", fileWith(QVariantList{QStringList{QStringLiteral("a"), QStringLiteral("b")}, plainMap}),
         QVariantList{QStringList{QStringLiteral("a"), QStringLiteral("b")}, plainMap}, true},
        {"a list of texts streamed", fileWith("@Variant(", streamed(QStringList{QStringLiteral("a")})), QStringList{QStringLiteral("a")}},
        {"a small integer", fileWith(QVariant::fromValue<short>(-5)), QVariant::fromValue<short>(-5), true},
        {"a long integer", fileWith(QVariant::fromValue<long>(-(1L << 40))), QVariant::fromValue<long>(-(1L << 40)), true},
        {"an unsigned long integer", fileWith(QVariant::fromValue<ulong>(7)), QVariant::fromValue<ulong>(7), true},
        {"an unsigned small integer", fileWith(QVariant::fromValue<ushort>(65535)), QVariant::fromValue<ushort>(65535), true},
        {"a byte", fileWith(QVariant::fromValue<char>('a')), QVariant::fromValue<char>('a'), true},
        {"a signed byte", fileWith(QVariant::fromValue<signed char>(-3)), QVariant::fromValue<signed char>(-3), true},
        {"an unsigned byte", fileWith(QVariant::fromValue<uchar>(200)), QVariant::fromValue<uchar>(200), true},
        {"a real of single precision streamed", fileWith("@Variant(", streamed(1.5f)), 1.5f},
        // Kinds the writer gives as text, as other writers stream them: read, written as text.
        {"a Boolean streamed", fileWith("@Variant(", streamed(true)), true},
        {"a number streamed", fileWith("@Variant(", streamed(qulonglong(1) << 63)), qulonglong(1) << 63},
        {"a real streamed", fileWith("@Variant(", streamed(-0.125)), -0.125},
        {"text streamed", fileWith("@Variant(", streamed(QStringLiteral("x)y"))), QStringLiteral("x)y")},
        {"a moment in the older stream", fileWith("@Variant(", streamed(utc)), utc},
        // A moment in a named zone is kept in UTC.
        {"a moment in a named zone",
         fileWith(QDateTime(QDate(2026, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin"))),
         QDateTime(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC)},

        // The line of the report: a day out of range, a stray byte after the moment.
        {"a day out of range and a stray byte",
         fileWithLine("@DateTime(\\0\\0\\0\\x10\\0\\0%\\x8a\\xf1\\0\\0\\0\\0\\0\\x3\\0\\0\\0\\xff)"), std::nullopt},
        {"a moment cut short", fileWith("@DateTime(", moment.chopped(1)), std::nullopt},
        {"a moment and a stray byte", fileWith("@DateTime(", moment + '\0'), std::nullopt},
        {"a day out of range", fileWith("@DateTime(", dateTimeHead + bigEndian(quint64(1) << 62, 8) + nine + '\1'),
         std::nullopt},
        {"a time past the day's end", fileWith("@DateTime(", dateTimeHead + day + bigEndian(86400000, 4) + '\1'),
         std::nullopt},
        {"an unknown kind of time", fileWith("@DateTime(", dateTimeHead + day + nine + '\7'), std::nullopt},
        {"an empty moment, as Qt stores one", fileWith(QDateTime()), std::nullopt, false, true},
        {"an empty date", fileWith(QDate()), std::nullopt, false, true},
        {"an empty time", fileWith(QTime()), std::nullopt, false, true},
        {"a number cut short", fileWith("@Variant(", streamed(42).chopped(1)), std::nullopt},
        {"a number and a stray byte", fileWith("@Variant(", streamed(42) + 'x'), std::nullopt},
        {"a Boolean that is neither", fileWith("@Variant(", bigEndian(1, 4) + '\2'), std::nullopt},
        {"text of an odd length", fileWith("@Variant(", bigEndian(10, 4) + bigEndian(3, 4) + "\0ab"), std::nullopt},
        {"no value streamed", fileWith("@Variant(", streamed(QVariant())), std::nullopt},
        {"an unknown kind", fileWith("@Variant(", bigEndian(0x7fff, 4) + bigEndian(0, 4)), std::nullopt},
        {"a kind that is not read", fileWith("@Variant(", streamed(QUrl(QStringLiteral("https://example.com/a")))),
         std::nullopt, false, true},
        {"a map inside a map", fileWith("@Variant(", streamed(QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), 1}}}})),
         std::nullopt, false, true},
        {"a list inside a list of one", fileWith("@Variant(", streamed(QVariantList{QVariantList{1, 2}})), std::nullopt, false, true},
        {"a kind that is not read inside a map",
         fileWith("@Variant(", streamed(QVariantMap{{QStringLiteral("a"), QUrl(QStringLiteral("https://example.com"))}})),
         std::nullopt, false, true},
        {"a map whose count is past its entries", fileWith("@Variant(", mapHead + bigEndian(3, 4) + entryA), std::nullopt},
        {"a map cut short", fileWith("@Variant(", mapHead + bigEndian(1, 4) + entryA.chopped(1)), std::nullopt},
        {"a map and a stray byte", fileWith("@Variant(", mapHead + bigEndian(1, 4) + entryA + '\0'), std::nullopt},
        {"a map whose keys are out of order", fileWith("@Variant(", mapHead + bigEndian(2, 4) + entryB + entryA), std::nullopt},
        {"a map with a key twice", fileWith("@Variant(", mapHead + bigEndian(2, 4) + entryA + entryA), std::nullopt},
        {"a text in a list of an odd length",
         fileWith("@Variant(", bigEndian(11, 4) + bigEndian(1, 4) + bigEndian(3, 4) + "\0ab"), std::nullopt},
        {"an empty date in a map", fileWith("@Variant(", streamed(QVariantMap{{QStringLiteral("d"), QDate()}})),
         std::nullopt, false, true},
        {"a moment at an offset in a list, which the older stream keeps no offset of",
         fileWith("@Variant(", streamed(QVariantList{QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::OffsetFromUTC, 3600)})),
         std::nullopt},
        {"bytes without their closing bracket", fileWithLine("@ByteArray(abc"), std::nullopt},
        {"bytes holding a character no byte is", fileWithLine("@ByteArray(\xe2\x82\xac)"), std::nullopt},
        {"a rectangle of three numbers", fileWithLine("@Rect(1 2 3)"), std::nullopt},
        {"a rectangle with a letter", fileWithLine("@Rect(1 2 x 4)"), std::nullopt},
        {"a size past the range of numbers", fileWithLine("@Size(4294967296 1)"), std::nullopt},
        {"a point with a sign Qt drops", fileWithLine("@Point(+1 2)"), std::nullopt},
        {"a point without its closing bracket", fileWithLine("@Point(1 2"), std::nullopt},
        {"nothing, with something inside", fileWithLine("@Invalid(x)"), std::nullopt},
        {"a list holding a damaged value", fileWithLine("a, @Rect(1 2 3)"), std::nullopt},
    };
    test::TempDir dir;
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ini::Parsed parsed = ini::parse(c.file);
        // A fresh path each: QSettings reads a path it has read before from its cache.
        QSettings qtReader(dir.write(QStringLiteral("case%1.conf").arg(++files), c.file), QSettings::IniFormat);
        const QVariant qt = qtReader.value(QStringLiteral("k"));
        if (!c.value) {
            EXPECT_EQ(parsed.refused, QStringList{QStringLiteral("k")});
            EXPECT_FALSE(parsed.values.contains(QStringLiteral("k")));
            // What Qt reads of it would be written back otherwise.
            if (!c.qtKeepsIt)
                EXPECT_NE(ini::write({{QStringLiteral("k"), qt}}).toStdString(), c.file.toStdString());
            continue;
        }
        EXPECT_TRUE(parsed.refused.isEmpty());
        EXPECT_TRUE(parsed.values.contains(QStringLiteral("k")));
        if (!parsed.values.contains(QStringLiteral("k")))
            continue;
        const QVariant ours = parsed.values.value(QStringLiteral("k"));
        EXPECT_EQ(ours, *c.value);
        if (ours.metaType().id() == QMetaType::QDateTime)
            EXPECT_EQ(ours.toDateTime(), qt.toDateTime());
        else
            EXPECT_EQ(ours, qt);
        const QByteArray written = ini::write(parsed.values);
        if (c.sameText)
            EXPECT_EQ(written.toStdString(), c.file.toStdString());
        // What is written reads back whole and is written the same again.
        const ini::Parsed again = ini::parse(written);
        EXPECT_TRUE(again.readAsWritten());
        EXPECT_EQ(ini::write(again.values).toStdString(), written.toStdString());
    }
}

} // namespace
