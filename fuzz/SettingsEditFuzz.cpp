// Fuzzes the line-preserving save of the settings file. The input is a file, then after
// its last "\n#edit\n" (its line break is not the file's) the changes, one a line:
//   -KEY            the key removed
//   +KEY=TVALUE     the key set to a value of kind T (see changeValue)
// KEY is percent-encoded UTF-8, or "#N": the Nth key the file holds (values and refused).
// Without "#edit" the whole input is the file and a few changes are made of its keys.
//
// The save is judged by a reading of the target's own, never by the save's code: the file's
// lines are split and classed here (header, a key's line, comment, other), QSettings reads
// values where it reads as the program does by design (a file read whole), and QSettings
// writes the lines a change must give. What is saved keeps every line of the file but those
// of the keys changed, in order and byte for byte, each read as before (same section, same
// key); it holds no new line but headers and the lines of keys set; the last line of a key
// set reads as its value; where QSettings reads the file as the program does, QSettings reads
// what is saved as the file with the changes. A refusal is right only where the changes name
// a value or key the file cannot keep, where the file is noise (set aside whole when it is
// read, never saved over), or where no placement of the target's own reads back.
#include "SettingsChecks.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRect>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>

#include <cstdint>
#include <cstdio>

using namespace velled;

namespace {

using Changes = QMap<QString, std::optional<QVariant>>;

QString decoded(QByteArrayView text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toByteArray())); }

// The keys the file gives a line: its values and the keys it refuses. Only picks keys.
QStringList keysOf(const ini::Parsed& parsed)
{
    QStringList keys = parsed.values.keys() + parsed.refused;
    keys.removeDuplicates();
    keys.sort();
    return keys;
}

// A value of the kind `kind` made of `text`.
QVariant changeValue(char kind, QByteArrayView text, const QVariant& held)
{
    switch (kind) {
    case 'i': return text.toByteArray().toLongLong();
    case 'b': return text == "1";
    case 'd': return text.toByteArray().toDouble();
    case 'y': return QByteArray::fromPercentEncoding(text.toByteArray());
    case 'l': {
        QStringList items;
        for (const QByteArray& item : text.toByteArray().split('|'))
            items.append(decoded(item));
        return items;
    }
    case 'L': return QVariantList{decoded(text), text.size()};
    case 't': return QDateTime::fromMSecsSinceEpoch(text.toByteArray().toLongLong(), Qt::UTC);
    case 'z': return QDateTime::fromMSecsSinceEpoch(text.toByteArray().toLongLong(), QTimeZone("Europe/Berlin"));
    case 'r': return QRect(text.size(), -1, 2, 3);
    case 'm': return QVariantMap{{decoded(text), 1}, {QStringLiteral("t"), QDate(2026, 3, 14)}};
    case 'M': return QVariantMap{{decoded(text), QVariantMap()}}; // a map in a map: not kept
    case 'u': return QUrl(decoded(text));                           // a kind not kept
    case 'n': return QVariant();
    case 'e': return held; // what the file holds
    case 'v': return ini::valueFromText(text).value_or(QVariant(decoded(text)));
    default: return decoded(text);
    }
}

Changes changesOf(QByteArrayView text, const ini::Parsed& parsed)
{
    const QStringList keys = keysOf(parsed);
    Changes changes;
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        if (line.size() < 2 || (line[0] != '-' && line[0] != '+'))
            continue;
        const bool set = line[0] == '+';
        const qsizetype equals = set ? line.indexOf('=') : -1;
        if (set && equals < 0)
            continue;
        const QByteArray name = set ? line.sliced(1, equals - 1) : line.sliced(1);
        QString key = decoded(name);
        if (name.startsWith('#') && !keys.isEmpty())
            key = keys[qsizetype(name.sliced(1).toULongLong() % quint64(keys.size()))];
        if (!set) {
            changes.insert(key, std::nullopt);
            continue;
        }
        const QByteArray value = line.sliced(equals + 1);
        changes.insert(key, changeValue(value.isEmpty() ? 's' : value[0], value.isEmpty() ? QByteArrayView() : QByteArrayView(value).sliced(1),
                                        parsed.values.value(key)));
    }
    return changes;
}

// The file's own keys changed: its first set, its last removed, a key and a section added.
Changes defaultChanges(const ini::Parsed& parsed)
{
    Changes changes{{QStringLiteral("Velled.Fuzz.New"), QVariant(30)},
                    {QStringLiteral("Fuzz/Added"), QVariant(QStringLiteral("y"))}};
    const QStringList keys = keysOf(parsed);
    if (!keys.isEmpty()) {
        changes.insert(keys.last(), std::nullopt);
        changes.insert(keys.first(), QVariant(40));
    }
    return changes;
}

// ---- The file read afresh: its logical lines and its physical lines ----

constexpr QByteArrayView kBom("\xef\xbb\xbf");

bool isBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || isBreak(c); }

bool hasControlBytes(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && !isBreak(c);
    });
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = utf8(bytes);
    return !utf8.hasError();
}

// "\" for "/", "%XX" and "%UXXXX" for a character, the digits read as QSettings reads them
// (a number in base 16, as QString reads one).
QString unescapedKey(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        const bool wide = text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype from = i + (wide ? 2 : 1);
        bool ok = false;
        const ushort code = text[i] == u'%' && i + 1 < text.size() && from + digits <= text.size()
                                ? QStringView(text).sliced(from, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += text[i++];
            continue;
        }
        out += QChar(code);
        i = from + digits;
    }
    return out;
}

// One logical line: it ends at a line break outside quotes, or at a ';' (what follows is a
// comment); a backslash takes the next character, a line break pair included.
struct LogicalLine {
    enum class Kind { header, key, comment, other };
    Kind kind = Kind::other;
    qsizetype start = 0; // after its indentation
    qsizetype end = 0;   // at its line break, its ';', or the end
    bool inQuotes = false;
    qsizetype equals = -1;
    QString section;     // the section it is in ("" for [General], "Name/"); a header's own
    bool readable = true; // its section's name is text
    bool text = true;    // it holds no control bytes
    bool utf8 = true;
    QString key;         // of a key's line: section and name
    qsizetype lineFrom = 0; // where the line the reader decodes starts (a leading byte order mark is in the first)
};

struct Reading {
    QList<LogicalLine> lines;
    qsizetype textLines = 0;
    qsizetype otherLines = 0;
    // Most lines hold control bytes: the file is set aside, nothing is read.
    bool noise() const { return otherLines > textLines; }
};

Reading readLines(QByteArrayView d)
{
    Reading r;
    const bool bom = d.startsWith(kBom);
    qsizetype pos = bom ? kBom.size() : 0;
    QString section;
    bool readable = true;
    bool first = true;
    while (true) {
        while (pos < d.size() && isBlank(d[pos]))
            ++pos;
        if (pos >= d.size())
            break;
        LogicalLine p;
        p.start = pos;
        p.section = section;
        p.readable = readable;
        // A byte order mark on the first line is read as part of it, unless a comment follows:
        // then it is a line of its own, which the reader skips.
        const bool withBom = bom && first && !d.sliced(kBom.size(), pos - kBom.size()).contains('\n')
                             && !d.sliced(kBom.size(), pos - kBom.size()).contains('\r');
        first = false;
        if (d[pos] == ';') {
            while (pos < d.size() && !isBreak(d[pos]))
                ++pos;
            p.kind = LogicalLine::Kind::comment;
            p.end = pos;
            r.lines.append(p);
            continue;
        }
        bool quotes = false;
        qsizetype i = pos;
        while (i < d.size()) {
            const char c = d[i];
            if (c == '\\') {
                ++i;
                if (i < d.size()) {
                    const char next = d[i++];
                    if (isBreak(next) && i < d.size() && isBreak(d[i]) && d[i] != next)
                        ++i;
                }
                continue;
            }
            if (c == '"')
                quotes = !quotes;
            else if (c == '=' && !quotes && p.equals < 0)
                p.equals = i;
            else if (!quotes && (isBreak(c) || c == ';'))
                break;
            ++i;
        }
        p.end = i;
        p.inQuotes = quotes;
        pos = i;
        const QByteArrayView line = d.sliced(p.start, p.end - p.start);
        ++(hasControlBytes(line) ? r.otherLines : r.textLines);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0)
                close = line.size();
            const QByteArrayView name = line.first(close).sliced(1).trimmed();
            p.kind = LogicalLine::Kind::header;
            p.text = !hasControlBytes(line);
            p.utf8 = isUtf8(line);
            if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            else if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else
                section = unescapedKey(p.utf8 ? QString::fromUtf8(name) : QString::fromLatin1(name)) + u'/';
            readable = p.text;
            p.section = section;
            p.readable = readable;
            r.lines.append(p);
            continue;
        }
        // The reader decodes the first section's text from the file's first byte.
        p.lineFrom = withBom ? 0 : p.start;
        const QByteArrayView decodedLine = d.sliced(p.lineFrom, p.end - p.lineFrom);
        p.text = !hasControlBytes(decodedLine);
        p.utf8 = isUtf8(decodedLine);
        if (p.readable && p.text && p.equals >= 0) {
            p.kind = LogicalLine::Kind::key;
            const QByteArrayView name = d.sliced(p.lineFrom, p.equals - p.lineFrom).trimmed();
            p.key = section + unescapedKey(p.utf8 ? QString::fromUtf8(name) : QString::fromLatin1(name));
        }
        r.lines.append(p);
    }
    // A file of noise gives no key a value.
    if (r.noise()) {
        for (LogicalLine& p : r.lines) {
            if (p.kind == LogicalLine::Kind::key) {
                p.kind = LogicalLine::Kind::other;
                p.key.clear();
            }
        }
    }
    return r;
}

// The file's lines, each with its line break ("\n", "\r\n" or "\r"), as [start, end).
QList<std::pair<qsizetype, qsizetype>> physicalLines(QByteArrayView d)
{
    QList<std::pair<qsizetype, qsizetype>> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] == '\n' || (d[i] == '\r' && (i + 1 == d.size() || d[i + 1] != '\n'))) {
            lines.append({start, i + 1});
            start = i + 1;
        }
    }
    if (start < d.size())
        lines.append({start, d.size()});
    return lines;
}

// Whether the logical line has bytes on the physical line, the line break that ends it included (a
// backslash may have taken the break before it: the line it ends on is a continuation).
bool overlaps(const LogicalLine& p, std::pair<qsizetype, qsizetype> line)
{
    return p.start < line.second && p.end >= line.first;
}

// Where the physical line holding `at` ends, its line break included.
qsizetype lineEnd(QByteArrayView d, qsizetype at)
{
    while (at < d.size() && !isBreak(d[at]))
        ++at;
    if (at < d.size() && d[at] == '\r' && at + 1 < d.size() && d[at + 1] == '\n')
        return at + 2;
    return at < d.size() ? at + 1 : at;
}

qsizetype indentFrom(QByteArrayView d, qsizetype at)
{
    while (at > 0 && (d[at - 1] == ' ' || d[at - 1] == '\t'))
        --at;
    return at;
}

// ---- What the changes must give ----

QByteArray streamOf(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

// The very same value: the same type and bytes.
bool identical(const QVariant& a, const QVariant& b) { return a.metaType() == b.metaType() && streamOf(a) == streamOf(b); }

// The texts of a list of texts: a string list, or a list of values that are all texts (the
// form a list takes where an item is written "@String(...)").
std::optional<QStringList> textsOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList();
    if (value.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& item : value.toList()) {
        if (item.metaType().id() != QMetaType::QString)
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

// The same value as a reader gives it: identical, equal (no text and an empty one are alike),
// the same texts in a list, or the same moment (Qt gives one in a named zone back in its
// zone, the program in UTC).
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime().isValid() && b.toDateTime().isValid() && a.toDateTime() == b.toDateTime();
    const auto x = textsOf(a);
    const auto y = textsOf(b);
    if (x && y)
        return *x == *y;
    return identical(a, b) || (a.metaType() == b.metaType() && a == b);
}

struct Oracle {
    QByteArray original;
    Reading was;
    Changes changes;
    QByteArray lineBreak;
    // What QSettings writes for the keys set (their line, their section's header) and what
    // a reader must give back of it; a key QSettings does not give back has no entry.
    QMap<QString, QVariant> roundTrip;
    QMap<QString, QByteArray> lineOf;
    QMap<QString, QByteArray> headerOf;
    // Keys whose lines a save may change: those removed, those set to what they do not hold.
    QSet<QString> touched;
    // Where QSettings reads the file as the program does: what it must read after the save.
    std::optional<QMap<QString, QVariant>> expectedByQt;
    bool allHeld = false;
};

QByteArray lineBreakOf(QByteArrayView d)
{
    const qsizetype lf = d.indexOf('\n');
    const qsizetype cr = d.indexOf('\r');
    if (cr >= 0 && (lf < 0 || cr < lf))
        return cr + 1 < d.size() && d[cr + 1] == '\n' ? QByteArray("\r\n") : QByteArray("\r");
    return "\n";
}

// What QSettings writes for `values`, one file.
QByteArray writtenByQt(const QMap<QString, QVariant>& values)
{
    static QTemporaryDir scratch;
    static int serial = 0;
    const QString path = scratch.path() + QStringLiteral("/written%1.conf").arg(++serial);
    {
        QSettings qt(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            qt.setValue(it.key(), *it);
    }
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.remove();
    return bytes;
}

// Whether the program and QSettings read the file alike: the program reads it whole (so no
// damaged binary value asks QSettings for gigabytes), and QSettings reads it to the same values.
std::optional<QMap<QString, QVariant>> readAlikeByQt(const QByteArray& bytes)
{
    const ini::Parsed parsed = ini::parse(bytes);
    if (!parsed.readAsWritten())
        return std::nullopt;
    const QMap<QString, QVariant> qt = fuzz::readByQt(bytes);
    if (parsed.values.keys() != qt.keys())
        return std::nullopt;
    for (auto it = qt.cbegin(); it != qt.cend(); ++it) {
        if (!sameValue(parsed.values.value(it.key()), *it))
            return std::nullopt;
    }
    return qt;
}

// What a reader gives back of `value`: text as it is (QSettings writes a byte order mark
// and a lone surrogate in a text as they are, and its reader drops or replaces them: the
// file holds them escaped), else what QSettings reads back of what it wrote, `byQt`.
QVariant readBackOf(const QVariant& value, const QVariant& byQt)
{
    const auto isText = [](const QVariant& v) {
        switch (v.metaType().id()) {
        case QMetaType::QString: case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
            return true;
        default:
            return false;
        }
    };
    // A list written item by item: none as no value, one text as that text; a list holding a
    // text with a NUL (written "@String(...)") comes back as a list of values.
    const auto asItems = [](const QStringList& items) {
        if (items.size() < 2)
            return items.isEmpty() ? QVariant() : QVariant(items.first());
        if (std::any_of(items.cbegin(), items.cend(), [](const QString& item) { return item.contains(QChar::Null); })) {
            QVariantList values;
            for (const QString& item : items)
                values.append(item);
            return QVariant(values);
        }
        return QVariant(items);
    };
    if (isText(value))
        return value.toString();
    if (value.metaType().id() == QMetaType::QStringList)
        return asItems(value.toStringList());
    if (value.metaType().id() == QMetaType::QVariantList && value.toList().size() != 1) {
        const QVariantList items = value.toList();
        if (std::all_of(items.cbegin(), items.cend(), isText)) {
            QStringList texts;
            for (const QVariant& item : items)
                texts.append(item.toString());
            return asItems(texts);
        }
    }
    return byQt;
}

Oracle oracleFor(const QByteArray& original, const Changes& changes)
{
    Oracle o;
    o.original = original;
    o.was = readLines(original);
    o.changes = changes;
    o.lineBreak = lineBreakOf(original);
    QMap<QString, QVariant> sets;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (*it)
            sets.insert(it.key(), **it);
    }
    if (!sets.isEmpty()) {
        const QByteArray written = writtenByQt(sets);
        const QMap<QString, QVariant> back = fuzz::readByQt(written);
        const Reading writtenLines = readLines(written);
        QMap<QString, QByteArray> header;
        for (const LogicalLine& p : writtenLines.lines) {
            if (p.kind == LogicalLine::Kind::header)
                header[p.section] = written.sliced(p.start, p.end - p.start);
            if (p.kind == LogicalLine::Kind::key && sets.contains(p.key) && back.contains(p.key)) {
                o.lineOf.insert(p.key, written.sliced(p.start, p.end - p.start));
                o.headerOf.insert(p.key, header.value(p.section, "[General]"));
                o.roundTrip.insert(p.key, readBackOf(sets.value(p.key), back.value(p.key)));
            }
        }
    }
    const auto byQt = o.was.noise() ? std::nullopt : readAlikeByQt(original);
    const bool alike = byQt.has_value();
    const QMap<QString, QVariant> before = byQt.value_or(QMap<QString, QVariant>());
    o.expectedByQt = byQt;
    o.allHeld = true;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const bool held = alike && (*it ? before.contains(it.key()) && o.roundTrip.contains(it.key())
                                              && identical(before.value(it.key()), o.roundTrip.value(it.key()))
                                        : !before.contains(it.key()));
        if (!held)
            o.touched.insert(it.key());
        o.allHeld = o.allHeld && held;
        if (o.expectedByQt) {
            if (*it)
                o.expectedByQt->insert(it.key(), o.roundTrip.value(it.key()));
            else
                o.expectedByQt->remove(it.key());
        }
    }
    return o;
}

// The bytes a logical line compares by: one that ends inside quotes keeps what its value holds,
// another may have taken a line break a save put after it.
QByteArrayView compared(QByteArrayView d, const LogicalLine& p)
{
    QByteArrayView bytes = d.sliced(p.start, p.end - p.start);
    while (!p.inQuotes && !bytes.isEmpty() && isBlank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

bool sameLine(QByteArrayView a, const LogicalLine& x, QByteArrayView b, const LogicalLine& y)
{
    return x.kind == y.kind && x.section == y.section && x.readable == y.readable && x.text == y.text
           && x.utf8 == y.utf8 && x.key == y.key && compared(a, x) == compared(b, y);
}

// What the last fault found names, told when a property fails.
QByteArray faultDetail;

// What in `saved` breaks the rules for the oracle's file and changes; nothing when it keeps them.
const char* fault(const Oracle& o, const QByteArray& saved)
{
    faultDetail.clear();
    if (saved.size() > ini::kMaxFileBytes)
        return "it is within the size limit";
    const QByteArray& original = o.original;
    // A byte order mark may come only as the first bytes of a line the file held, which a
    // removal brought to the start (the reader dropped it from that line's key too).
    const bool bomBroughtUp = original.contains("\n" + kBom.toByteArray()) || original.contains("\r" + kBom.toByteArray());
    if (original.startsWith(kBom) ? !saved.startsWith(kBom) : saved.startsWith(kBom) && !bomBroughtUp)
        return "a byte order mark stays, and none comes but a line's own";
    const Reading is = readLines(saved);
    if (!o.was.noise() && is.noise())
        return "a file read is not made one of noise";
    if (o.allHeld && o.expectedByQt && saved != original)
        return "a change to what the file holds writes nothing";

    // The logical lines the save may change: those of the keys touched, and a comment on the
    // line of a key removed (its line goes whole).
    QList<bool> mayGo(o.was.lines.size(), false);
    const auto physical = physicalLines(original);
    for (qsizetype i = 0; i < o.was.lines.size(); ++i) {
        const LogicalLine& p = o.was.lines[i];
        if (p.kind != LogicalLine::Kind::key || !o.touched.contains(p.key))
            continue;
        mayGo[i] = true;
        if (o.changes.value(p.key))
            continue;
        for (qsizetype j = 0; j < o.was.lines.size(); ++j) {
            if (o.was.lines[j].kind == LogicalLine::Kind::comment
                && std::any_of(physical.cbegin(), physical.cend(), [&](const auto& line) {
                       return overlaps(p, line) && overlaps(o.was.lines[j], line);
                   }))
                mayGo[j] = true;
        }
    }

    // Every other physical line stays, in order, byte for byte, from the start of a line (a
    // last line without its break may gain one; a "\r" line may meet the "\n" of a line
    // after a line taken out between them); the byte order mark is no part of the first.
    const qsizetype savedFrom = saved.startsWith(kBom) ? kBom.size() : 0;
    const auto startsLine = [&](qsizetype i) { return i == savedFrom || (i > savedFrom && isBreak(saved[i - 1])); };
    qsizetype at = savedFrom;
    for (const auto& line : physical) {
        bool keeps = true;
        for (qsizetype i = 0; i < o.was.lines.size() && keeps; ++i)
            keeps = !(mayGo[i] && overlaps(o.was.lines[i], line));
        if (!keeps)
            continue;
        const qsizetype from = line.first == 0 && original.startsWith(kBom) ? kBom.size() : line.first;
        const QByteArrayView bytes = QByteArrayView(original).sliced(from, line.second - from);
        if (bytes.isEmpty())
            continue; // the byte order mark alone
        const bool unbroken = line.second == original.size() && !isBreak(original.back());
        qsizetype found = saved.indexOf(bytes, at);
        while (found >= 0
               && !(startsLine(found)
                    && (!unbroken || found + bytes.size() == saved.size() || isBreak(saved[found + bytes.size()]))))
            found = saved.indexOf(bytes, found + 1);
        if (found < 0) {
            faultDetail = "line not kept: " + bytes.toByteArray().toPercentEncoding(" =[]\"\\;");
            return "every line of a key not changed stays, in order, byte for byte";
        }
        at = found + bytes.size();
    }

    // Each logical line that stays is read as it was (the same section, key and bytes); what the save
    // adds is headers and the lines of the keys it sets.
    QList<bool> matched(is.lines.size(), false);
    qsizetype next = 0;
    for (qsizetype i = 0; i < o.was.lines.size(); ++i) {
        if (mayGo[i])
            continue;
        while (next < is.lines.size() && !sameLine(original, o.was.lines[i], saved, is.lines[next]))
            ++next;
        if (next == is.lines.size()) {
            faultDetail = "line not read as it was: "
                          + compared(original, o.was.lines[i]).toByteArray().toPercentEncoding(" =[]\"\\;");
            return "each line that stays is read as it was: its section, its key, its value";
        }
        matched[next++] = true;
    }
    for (qsizetype i = 0; i < is.lines.size(); ++i) {
        const LogicalLine& p = is.lines[i];
        if (matched[i] || p.kind == LogicalLine::Kind::header)
            continue;
        if (p.kind != LogicalLine::Kind::key || !o.changes.value(p.key))
            return "a save adds no line but headers and the lines of the keys it sets";
    }

    // The last line of each key set reads as its value (QSettings reads the value; the line
    // of a key the reader decodes as Latin-1 is given as such).
    QByteArray values = "[General]\n";
    QByteArray openValue;
    QMap<QString, QString> stands; // key set → its stand-in key
    for (auto it = o.changes.cbegin(); it != o.changes.cend(); ++it) {
        if (!*it)
            continue;
        const auto last = std::find_if(is.lines.crbegin(), is.lines.crend(), [&](const LogicalLine& p) {
            return p.kind == LogicalLine::Kind::key && p.key == it.key();
        });
        if (last == is.lines.crend())
            return "a key set has a line";
        QByteArray value = saved.sliced(last->equals + 1, last->end - last->equals - 1);
        if (!last->utf8) {
            // QSettings drops a backslash and the one byte after it where they are no escape:
            // a byte of a Latin-1 character, before it becomes two in UTF-8.
            QByteArray kept;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    if (static_cast<unsigned char>(value[i + 1]) < 0x80)
                        kept += value.sliced(i, 2);
                    ++i;
                    continue;
                }
                kept += value[i];
            }
            value = QString::fromLatin1(kept).toUtf8();
        }
        // What QSettings wrote needs no reading; a value the program refuses is no value set
        // (and could ask QSettings for gigabytes).
        const QByteArray line = o.lineOf.value(it.key());
        if (o.lineOf.contains(it.key()) && value.trimmed() == line.sliced(line.indexOf('=') + 1))
            continue;
        if (!ini::valueFromText(value))
            return "the last line of a key set reads as its value";
        const QString standIn = QStringLiteral("v%1").arg(stands.size());
        stands.insert(it.key(), standIn);
        // A value left open takes in what follows it, a line break too: it goes last, as it is.
        if (last->inQuotes)
            openValue = standIn.toLatin1() + '=' + value;
        else
            values += standIn.toLatin1() + '=' + value + '\n';
    }
    if (!stands.isEmpty()) {
        const QMap<QString, QVariant> read = fuzz::readByQt(values + openValue);
        for (auto it = stands.cbegin(); it != stands.cend(); ++it) {
            if (!read.contains(*it) || !sameValue(read.value(*it), o.roundTrip.value(it.key())))
                return "the last line of a key set reads as its value";
        }
    }

    if (o.expectedByQt) {
        const QMap<QString, QVariant> after = fuzz::readByQt(saved);
        if (after.keys() != o.expectedByQt->keys())
            return "QSettings reads the keys of the file with the changes";
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!sameValue(*it, o.expectedByQt->value(it.key()))) {
                QString shown;
                QDebug(&shown) << it.key() << *it << "expected" << o.expectedByQt->value(it.key());
                faultDetail = shown.toUtf8();
                return "QSettings reads the values of the file with the changes";
            }
        }
    }
    return nullptr;
}

// ---- The oracle's own placements ----

struct Insertion {
    qsizetype at;
    int order; // at one place: a section's lines, then new sections
    QByteArray text;
};

// The file with the changes made and each section's new keys at one of the oracle's places:
// after the section's last line (a blank line between, where that is the file's end); before
// the file's last line, when it is the section's; at the end in a section of their own;
// before the last header in one; before the first line in one, [General] after it; the keys
// of [General] at the start. None is judged here.
struct Candidates {
    QList<std::pair<qsizetype, qsizetype>> removals; // [from, to)
    QList<Insertion> replacements;                   // at = from, text replaces up to `to`
    QList<qsizetype> replacedTo;
    QList<QList<Insertion>> places; // for each section with new keys
    bool unplaceable = false;       // a key set that QSettings does not give back
};

Candidates candidatesFor(const Oracle& o)
{
    Candidates c;
    const QByteArray& d = o.original;
    const QByteArray& br = o.lineBreak;
    const QList<LogicalLine>& lines = o.was.lines;
    QMap<QString, QByteArray> added; // section → lines
    QMap<QString, QByteArray> headers;
    QSet<qsizetype> removed;
    for (auto it = o.changes.cbegin(); it != o.changes.cend(); ++it) {
        if (!o.touched.contains(it.key()))
            continue;
        QList<qsizetype> mine;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == LogicalLine::Kind::key && lines[i].key == it.key())
                mine.append(i);
        }
        if (!*it) {
            for (const qsizetype i : mine) {
                c.removals.append({indentFrom(d, lines[i].start), lineEnd(d, lines[i].end)});
                removed.insert(i);
            }
            continue;
        }
        if (!o.lineOf.contains(it.key())) {
            c.unplaceable = true;
            continue;
        }
        if (!mine.isEmpty()) {
            const LogicalLine& p = lines[mine.last()];
            // A value left open at the end took the line breaks after it: they stay.
            qsizetype to = p.end;
            while (to > p.start && isBlank(d[to - 1]))
                --to;
            c.replacements.append({p.start, 0, o.lineOf.value(it.key())});
            c.replacedTo.append(to);
            continue;
        }
        const QString section = it.key().contains(u'/') ? it.key().left(it.key().indexOf(u'/') + 1) : QString();
        if (!added[section].isEmpty())
            added[section] += br;
        added[section] += o.lineOf.value(it.key());
        headers[section] = o.headerOf.value(it.key());
    }
    const qsizetype start = d.startsWith(kBom) ? kBom.size() : 0;
    const auto lastLine = std::find_if(lines.crbegin(), lines.crend(), [](const LogicalLine& p) { return p.kind != LogicalLine::Kind::comment; });
    const auto lastHeader = std::find_if(lines.crbegin(), lines.crend(), [](const LogicalLine& p) { return p.kind == LogicalLine::Kind::header; });
    const auto firstLine = std::find_if(lines.cbegin(), lines.cend(), [](const LogicalLine& p) { return p.kind != LogicalLine::Kind::comment; });
    const bool startsWithHeader = firstLine != lines.cend() && firstLine->kind == LogicalLine::Kind::header;
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        const QByteArray& keyLines = *it;
        const QByteArray header = headers.value(it.key());
        QList<Insertion> places;
        qsizetype after = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const LogicalLine& p = lines[i];
            if (((p.kind == LogicalLine::Kind::key && !removed.contains(i)) || (p.kind == LogicalLine::Kind::header && p.readable))
                && p.section == it.key())
                after = std::max(after, p.end);
        }
        if (after >= 0) {
            const qsizetype at = lineEnd(d, after);
            const QByteArray text = at > 0 && isBreak(d[at - 1]) ? keyLines + br : br + keyLines;
            places.append({at, 0, text});
            if (at == d.size())
                places.append({at, 0, br + text});
        }
        if (lastLine != lines.crend() && lastLine->kind != LogicalLine::Kind::header && lastLine->readable
            && lastLine->section == it.key())
            places.append({indentFrom(d, lastLine->start), 0, keyLines + br});
        places.append({d.size(), 1, (d.isEmpty() ? QByteArray() : br + br) + header + br + keyLines + br});
        if (lastHeader != lines.crend())
            places.append({indentFrom(d, lastHeader->start), 1, header + br + keyLines + br + br});
        else if (lastLine != lines.crend())
            places.append({start, 1, header + br + keyLines + br + br + "[General]" + br});
        if (it.key().isEmpty() && lastLine != lines.crend() && !startsWithHeader)
            places.append({start, 0, keyLines + br});
        c.places.append(places);
    }
    return c;
}

QByteArray applied(const Oracle& o, const Candidates& c, const QList<qsizetype>& choice)
{
    struct Edit {
        qsizetype from;
        qsizetype to;
        int order;
        QByteArray text;
    };
    QList<Edit> edits;
    for (const auto& [from, to] : c.removals)
        edits.append({from, to, 2, {}});
    for (qsizetype i = 0; i < c.replacements.size(); ++i)
        edits.append({c.replacements[i].at, c.replacedTo[i], 2, c.replacements[i].text});
    for (qsizetype i = 0; i < c.places.size(); ++i) {
        const Insertion& place = c.places[i][choice[i]];
        edits.append({place.at, place.at, place.order, place.text});
    }
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.from != b.from ? a.from < b.from : a.order < b.order; });
    QByteArray out = o.original;
    qsizetype shift = 0;
    for (const Edit& e : edits) {
        out.replace(e.from + shift, e.to - e.from, e.text);
        shift += e.text.size() - (e.to - e.from);
    }
    return out;
}

// The first of the oracle's own placements that keeps every rule, if any.
std::optional<QByteArray> placementThatReadsBack(const Oracle& o)
{
    const Candidates c = candidatesFor(o);
    if (c.unplaceable)
        return std::nullopt;
    qsizetype combinations = 1;
    for (const auto& places : c.places)
        combinations = std::min<qsizetype>(combinations * places.size(), 1 << 20);
    QList<qsizetype> choice(c.places.size(), 0);
    if (combinations <= 256) {
        for (qsizetype n = 0; n < combinations; ++n) {
            qsizetype rest = n;
            for (qsizetype i = c.places.size() - 1; i >= 0; --i) {
                choice[i] = rest % c.places[i].size();
                rest /= c.places[i].size();
            }
            const QByteArray bytes = applied(o, c, choice);
            if (!fault(o, bytes))
                return bytes;
        }
        return std::nullopt;
    }
    // Many sections: each takes its first place that keeps the rules with those before it.
    for (qsizetype i = 0; i < c.places.size(); ++i) {
        for (qsizetype place = 0; place < c.places[i].size(); ++place) {
            choice[i] = place;
            if (!fault(o, applied(o, c, choice)))
                break;
        }
    }
    const QByteArray bytes = applied(o, c, choice);
    return fault(o, bytes) ? std::nullopt : std::optional(bytes);
}

// The case at hand, told before a property fails.
void tell(const QByteArray& original, const Changes& changes, const QByteArray& edited)
{
    std::fprintf(stderr, "file:   %s\n", QByteArray(original).toPercentEncoding(" =[]\"\\;").constData());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        std::fprintf(stderr, "change: %s %s\n", qPrintable(it.key()), *it ? ini::valueText(**it).constData() : "(removed)");
    std::fprintf(stderr, "edited: %s\n", QByteArray(edited).toPercentEncoding(" =[]\"\\;").constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "velled_settings_edit_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // QSettings warns of the keys it does not take: that is judged here, not logged.
    static const auto quiet = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    Q_UNUSED(quiet);
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.lastIndexOf("\n#edit\n");
    const QByteArray original = split < 0 ? input : input.first(split);
    if (original.size() > ini::kMaxFileBytes) {
        const auto saved = ini::checkedBytesToWrite({}, original, {{QStringLiteral("k"), QVariant(1)}});
        fuzz::check(!saved && saved.error().kind == ini::Refusal::Kind::tooLarge, "a file over the limit is refused as too large");
        return 0;
    }
    const ini::Parsed parsed = ini::parse(original);
    const Changes changes = split < 0 ? defaultChanges(parsed) : changesOf(QByteArrayView(input).sliced(split + 7), parsed);
    const auto saved = ini::checkedBytesToWrite({}, original, changes);
    const auto check = [&](bool ok, const char* what) {
        if (!ok)
            tell(original, changes, saved ? *saved : QByteArray());
        fuzz::check(ok, what);
    };

    // A value the program names as one the file cannot keep is refused with the reason.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!*it)
            continue;
        if (const auto why = ini::unwritable(**it)) {
            check(!saved && saved.error().kind == ini::Refusal::Kind::wouldNotReadBack && saved.error().why == *why,
                  "a value the file cannot keep is refused, and the refusal says why");
            return 0;
        }
    }
    const Oracle oracle = oracleFor(original, changes);

    if (!saved) {
        check(saved.error().kind != ini::Refusal::Kind::unkeptDamage, "no unkept damage without a path");
        // A file of noise is set aside whole when it is read, never saved over: the program
        // may refuse any save of it. A key QSettings does not give back as it is: no
        // placement reads back.
        if (oracle.was.noise())
            return 0;
        if (oracle.roundTrip.size() != std::count_if(changes.cbegin(), changes.cend(), [](const auto& c) { return c.has_value(); }))
            return 0;
        const auto placed = placementThatReadsBack(oracle);
        if (placed) {
            std::fprintf(stderr, "refused: %s\nthough this reads back: %s\n", qPrintable(saved.error().why),
                         placed->toPercentEncoding(" =[]\"\\;").constData());
            check(false, "a save is refused only where no placement reads back");
        }
        return 0;
    }
    if (const char* broken = fault(oracle, *saved)) {
        std::fprintf(stderr, "broken: %s\n%s\n", broken, faultDetail.constData());
        check(false, "what is saved keeps the file's lines and reads as the file with the changes");
    }
    const auto again = ini::checkedBytesToWrite({}, *saved, changes);
    check(again && *again == *saved, "the same save again writes the same bytes");
    return 0;
}
