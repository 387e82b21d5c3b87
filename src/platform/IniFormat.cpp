#include "platform/IniFormat.h"

#include "platform/FileIO.h"
#include "platform/Log.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace velled::ini {

namespace {

// The file's grammar is the one QSettings writes and reads: a line ends at a line break
// outside quotes or at a ';' that does not start it; a backslash takes the next character
// (a line break pair included) into the line.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }

bool readLine(QByteArrayView data, qsizetype& pos, qsizetype& lineStart, qsizetype& lineLength, qsizetype& equals)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    lineStart = pos;
    while (lineStart < size && isSpace(data[lineStart]))
        ++lineStart;
    qsizetype i = lineStart;
    while (i < size) {
        while (i < size && !isSpecial(data[i]))
            ++i;
        if (i == size)
            break;
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) { // ';' opens a comment line
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < size && isSpace(data[i]))
                ++i;
            lineStart = i;
        } else if (!inQuotes) { // ';' ends the line
            --i;
            break;
        }
    }
    pos = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

// "\" stands for "/", "%XX" and "%UXXXX" for one character.
void unescapeKey(QByteArrayView key, QString& out)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    out.reserve(out.size() + size);
    qsizetype i = 0;
    while (i < size) {
        const QChar c = decoded[i];
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == size - 1) {
            out += c;
            ++i;
            continue;
        }
        const bool wide = decoded[i + 1] == u'U';
        const qsizetype first = i + (wide ? 2 : 1);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code = first + digits > size ? 0 : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

void chopTrailingSpaces(QString& text, qsizetype limit)
{
    qsizetype n = text.size();
    while (n > limit && (text[n - 1] == u' ' || text[n - 1] == u'\t'))
        --n;
    text.truncate(n);
}

// One value: C-style escapes, quotes, and unquoted commas that make it a list. Returns
// whether it is a list (then in `list`, else in `text`).
bool unescapeValue(QByteArrayView str, QString& text, QStringList& list)
{
    static constexpr std::pair<char, char> simpleEscapes[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                              {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                                              {'?', '?'}, {'\'', '\''}, {'\\', '\\'}};
    const qsizetype size = str.size();
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    // One decoder for the whole value, as a character may be split by an escape.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const auto skipSpaces = [&] {
        while (i < size && (str[i] == ' ' || str[i] == '\t'))
            ++i;
    };
    // A numeric escape takes every following digit of its base; false when it ran to the end.
    const auto numericEscape = [&](char16_t value, int (*digit)(char), int shift) {
        while (i < size && digit(str[i]) >= 0) {
            value = char16_t((value << shift) + digit(str[i]));
            ++i;
        }
        text += QChar(value);
        return i < size;
    };

    skipSpaces();
    qsizetype chopLimit = text.size();
    // A value that ends inside an escape keeps its trailing blanks.
    bool chopAtEnd = true;
    while (i < size) {
        const char c = str[i];
        if (c == '\\') {
            ++i;
            if (i >= size) {
                chopAtEnd = false;
                break;
            }
            const char e = str[i++];
            const auto* simple = std::find_if(std::begin(simpleEscapes), std::end(simpleEscapes),
                                              [e](const auto& escape) { return escape.first == e; });
            if (simple != std::end(simpleEscapes)) {
                text += QLatin1Char(simple->second);
            } else if (e == 'x') {
                if (i >= size || (hexValue(str[i]) >= 0 && !numericEscape(0, hexValue, 4))) {
                    chopAtEnd = false;
                    break;
                }
            } else if (octValue(e) >= 0) {
                if (!numericEscape(char16_t(octValue(e)), octValue, 3)) {
                    chopAtEnd = false;
                    break;
                }
            } else if (e == '\n' || e == '\r') {
                // A line break pair after the backslash is one break.
                if (i < size && (str[i] == '\n' || str[i] == '\r') && str[i] != e)
                    ++i;
            }
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(text, chopLimit);
            if (!isList) {
                isList = true;
                list.clear();
            }
            list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            while (j < size && str[j] != '\\' && str[j] != '"' && str[j] != ',')
                ++j;
            text += utf8(str.sliced(i, j - i));
            i = j;
        }
    }
    if (chopAtEnd && !quoted)
        chopTrailingSpaces(text, chopLimit);
    if (isList)
        list.append(text);
    return isList;
}

// The arguments of "@Rect(1 2 3 4)" and its kin, split at single spaces.
QStringList splitArgs(const QString& s, qsizetype open)
{
    QStringList result;
    QString item;
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u')') {
            result.append(item);
        } else if (c == u' ') {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}

// Kinds read from a binary value: fixed-size values, and text whose stated length fits
// in what follows. Containers, images, fonts, URLs and named types are not read.
enum : quint32 {
    kInvalid = 0, kBool = 1, kChar = 7, kString = 10, kByteArray = 12, kDate = 14, kTime = 15, kDateTime = 16,
    kRect = 19, kPointF = 26,
};

bool lengthFits(QByteArrayView payload, qsizetype at)
{
    if (at + 4 > payload.size())
        return true; // the read stops at the missing length
    const quint32 length = bigEndian32(payload, at);
    return length == 0xffffffffu || length <= quint64(payload.size() - at - 4);
}

// A time zone in the newer stream: its id, and for a zone of a fixed offset the offset,
// names and comment. Every text must fit in what follows.
bool timeZoneFits(QByteArrayView payload, qsizetype at)
{
    if (!lengthFits(payload, at))
        return false;
    if (at + 4 > payload.size())
        return true;
    const quint32 idLength = bigEndian32(payload, at);
    at += 4;
    static const QByteArray fixedOffset = [] {
        QByteArray utf16;
        for (const char c : QByteArrayView("OffsetFromUtc"))
            utf16.append('\0').append(c);
        return utf16;
    }();
    if (idLength != quint32(fixedOffset.size()) || payload.sliced(at, idLength) != fixedOffset)
        return true;
    at += idLength;
    // id, offset, name, abbreviation, territory, comment
    for (const bool text : {true, false, true, true, false, true}) {
        if (text) {
            if (!lengthFits(payload, at))
                return false;
            if (at + 4 > payload.size())
                return true;
            const quint32 length = bigEndian32(payload, at);
            at += 4 + (length == 0xffffffffu ? 0 : qsizetype(length));
        } else {
            at += 4;
        }
    }
    return true;
}

bool binaryValueIsReadable(QByteArrayView payload, bool dateTimeForm)
{
    if (payload.size() < 4)
        return true;
    const quint32 type = bigEndian32(payload, 0);
    // The @DateTime form is a newer stream: a null flag follows the type.
    const qsizetype at = dateTimeForm ? 5 : 4;
    switch (type) {
    case kInvalid:
        // The older stream reads a text after an invalid value.
        return dateTimeForm || lengthFits(payload, at);
    case kString:
    case kByteArray:
        return lengthFits(payload, at);
    case kDateTime:
        // The newer stream: day (8 bytes), time (4), kind (1), then for a time zone its texts.
        return !dateTimeForm || at + 12 >= payload.size() || payload[at + 12] != 3 || timeZoneFits(payload, at + 13);
    case kDate:
    case kTime:
        return true;
    default:
        return (type >= kBool && type <= kChar) || (type >= kRect && type <= kPointF);
    }
}

std::optional<QVariant> stringToVariant(const QString& s)
{
    if (!s.startsWith(u'@'))
        return QVariant(s);
    if (s.endsWith(u')')) {
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return QVariant(QStringView(s).sliced(11).chopped(1).toLatin1());
        if (s.startsWith(QLatin1String("@String(")))
            return QVariant(QStringView(s).sliced(8).chopped(1).toString());
        const bool dateTime = s.startsWith(QLatin1String("@DateTime("));
        if (dateTime || s.startsWith(QLatin1String("@Variant("))) {
            QByteArray payload = QStringView(s).sliced(dateTime ? 10 : 9).toLatin1();
            if (!binaryValueIsReadable(payload, dateTime))
                return std::nullopt;
            QDataStream stream(&payload, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            stream >> result;
            // A moment in a zone Qt cannot name is damaged: Qt would write it back as a
            // moment without a zone. One in a named zone is kept in UTC.
            if (result.metaType().id() == QMetaType::QDateTime) {
                const QDateTime moment = result.toDateTime();
                if (moment.timeSpec() == Qt::TimeZone && !moment.timeZone().isValid())
                    return std::nullopt;
                if (moment.timeSpec() == Qt::TimeZone && moment.isValid())
                    return QVariant(moment.toUTC());
            }
            return result;
        }
        if (s.startsWith(QLatin1String("@Rect("))) {
            const QStringList args = splitArgs(s, 5);
            if (args.size() == 4)
                return QVariant(QRect(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt()));
        } else if (s.startsWith(QLatin1String("@Size("))) {
            const QStringList args = splitArgs(s, 5);
            if (args.size() == 2)
                return QVariant(QSize(args[0].toInt(), args[1].toInt()));
        } else if (s.startsWith(QLatin1String("@Point("))) {
            const QStringList args = splitArgs(s, 6);
            if (args.size() == 2)
                return QVariant(QPoint(args[0].toInt(), args[1].toInt()));
        } else if (s == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (s.startsWith(QLatin1String("@@")))
        return QVariant(s.sliced(1));
    return QVariant(s);
}

// A list stays a list of strings unless one element is a stored value ("@..." but not "@@").
std::optional<QVariant> stringListToVariant(const QStringList& items)
{
    QStringList strings = items;
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (!strings[i].startsWith(u'@'))
            continue;
        if (strings[i].size() < 2 || strings[i][1] != u'@') {
            QVariantList values;
            values.reserve(items.size());
            for (const QString& item : items) {
                auto value = stringToVariant(item);
                if (!value)
                    return std::nullopt;
                values.append(std::move(*value));
            }
            return values;
        }
        strings[i].remove(0, 1);
    }
    return strings;
}

// ---- writing ----

void escapeKey(const QString& key, QByteArray& out)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xff) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 0xf];
        }
    }
}

void escapeString(const QString& text, QByteArray& out)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    // Binary forms hold Latin-1 bytes, escaped; text is written as UTF-8.
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                        || text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    QStringEncoder encoder(QStringEncoder::Utf8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar qc = text[i];
        const char16_t c = qc.unicode();
        // A surrogate without its partner has no UTF-8 form: it is escaped like a byte.
        const bool paired = (qc.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                            || (qc.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate());
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // After a numeric escape a hex digit would be read as part of it.
        if (escapeNextIfDigit && c < 0x80 && hexValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case u'\0': out += "\\0"; escapeNextIfDigit = true; break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // A reader's UTF-8 decoder drops a byte order mark it meets first: escape it.
            if (c <= 0x1f || (c >= 0x7f && !utf8) || c == 0xfeff || (qc.isSurrogate() && !paired)) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfDigit = true;
            } else if (utf8) {
                out += encoder(QStringView(&qc, 1));
            } else {
                out += char(c);
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString variantToString(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QLatin1String("@ByteArray(") + QLatin1StringView(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + u')';
        if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1StringView(bytes) + u')';
    }
    }
}

// A key the file form gives back as it is: QSettings keeps no empty key or group, and it
// writes a first group named "general" in any case as "General".
bool writableAsIs(const QString& key)
{
    if (key.isEmpty() || key.startsWith(u'/') || key.endsWith(u'/') || key.contains(QLatin1String("//")))
        return false;
    const QStringView group = QStringView(key).left(std::max<qsizetype>(key.indexOf(u'/'), 0));
    return group.compare(QLatin1String("general"), Qt::CaseInsensitive) != 0 || group == QLatin1String("General");
}

bool readSettings(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.read(kMaxFileBytes + 1);
    const auto* file = qobject_cast<const QFile*>(&device);
    const QString path = file ? file->fileName() : QString();
    const QString name = QFileInfo(path).fileName();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The value false would make QSettings write over the file: it never fails, it reads
    // what it can and keeps the rest aside.
    if (bytes.size() > kMaxFileBytes) {
        log::error(logSettings(), QStringLiteral("%1 is larger than %2 bytes; starting with no settings")
                                      .arg(name)
                                      .arg(kMaxFileBytes));
        if (!path.isEmpty()) {
            const auto moved = files::moveAside(path, now);
            log::error(logSettings(), moved ? QStringLiteral("%1 kept as %2").arg(name, QFileInfo(*moved).fileName())
                                            : QStringLiteral("%1 could not be moved aside: %2").arg(name, moved.error()));
        }
        return true;
    }
    Parsed parsed = parse(bytes);
    if (!parsed.refused.isEmpty()) {
        // A few lines name keys; a file damaged all over must not flood the log.
        constexpr qsizetype kNamed = 5;
        for (const QString& key : parsed.refused.first(std::min(kNamed, parsed.refused.size())))
            log::error(logSettings(), QStringLiteral("%1: value of %2 not read: damaged, or of a kind the program does not read")
                                          .arg(name, log::priv(key)));
        if (parsed.refused.size() > kNamed)
            log::error(logSettings(), QStringLiteral("%1: %2 more values not read").arg(name).arg(parsed.refused.size() - kNamed));
        if (!path.isEmpty()) {
            const auto kept = files::copyAside(path, bytes, now);
            log::error(logSettings(), kept ? QStringLiteral("%1 kept as it was in %2").arg(name, QFileInfo(*kept).fileName())
                                           : QStringLiteral("%1 could not be kept aside: %2").arg(name, kept.error()));
        }
    }
    map = std::move(parsed.values);
    return true;
}

bool writeSettings(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QByteArray bytes = write(map);
    return device.write(bytes) == bytes.size();
}

} // namespace

Parsed parse(QByteArrayView data)
{
    // First the sections, as QSettings finds them: their headers are looked for past a
    // leading byte order mark, which stays in the text of the first, unnamed section; a
    // section that comes again continues its text after a line break.
    QMap<QString, QByteArray> sections;
    QString section;
    qsizetype sectionStart = 0;
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equals = -1;
    const auto endSection = [&](qsizetype end) {
        QByteArray& text = sections[section];
        if (!text.isEmpty())
            text += '\n';
        text += data.sliced(sectionStart, end - sectionStart);
    };
    while (readLine(data, pos, lineStart, lineLength, equals)) {
        const QByteArrayView line = data.sliced(lineStart, lineLength);
        if (!line.startsWith('['))
            continue;
        endSection(lineStart);
        qsizetype close = line.indexOf(']');
        if (close < 0)
            close = line.size();
        const QByteArrayView name = line.first(close).sliced(1).trimmed();
        section.clear();
        if (name.compare("%general", Qt::CaseInsensitive) == 0) {
            section = QString::fromLatin1(name.sliced(1)) + u'/';
        } else if (name.compare("general", Qt::CaseInsensitive) != 0) {
            unescapeKey(name, section);
            section += u'/';
        }
        sectionStart = pos;
    }
    endSection(data.size());

    // Then each section's lines, sections in the order of their names, a later value of
    // a key over an earlier one; the last value of each key, or nothing where refused.
    QMap<QString, std::optional<QVariant>> last;
    QSet<QString> refused;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        const QByteArray& text = it.value();
        pos = 0;
        while (readLine(text, pos, lineStart, lineLength, equals)) {
            if (equals < 0)
                continue;
            const QByteArrayView line = QByteArrayView(text).sliced(lineStart, lineLength);
            const qsizetype at = equals - lineStart;
            QString key = it.key();
            unescapeKey(line.first(at).trimmed(), key);
            if (!writableAsIs(key)) {
                refused.insert(key);
                continue;
            }
            QString single;
            QStringList list;
            auto value = unescapeValue(line.sliced(at + 1), single, list) ? stringListToVariant(list)
                                                                          : stringToVariant(single);
            if (!value)
                refused.insert(key);
            last.insert(key, std::move(value));
        }
    }
    Parsed parsed;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        if (*it)
            parsed.values.insert(it.key(), **it);
    }
    parsed.refused = QStringList(refused.cbegin(), refused.cend());
    parsed.refused.sort();
    return parsed;
}

QByteArray write(const QMap<QString, QVariant>& values)
{
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()].append({it.key(), it.value()});
        else
            sections[it.key().left(slash)].append({it.key().mid(slash + 1), it.value()});
    }
    QByteArray out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        QByteArray header;
        escapeKey(it.key(), header);
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%General]";
        else
            header = '[' + header + ']';
        if (!out.isEmpty())
            out += '\n';
        out += header + '\n';
        for (const auto& [key, value] : it.value()) {
            escapeKey(key, out);
            out += '=';
            const int type = value.metaType().id();
            if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
                const QVariantList items = value.toList();
                if (items.isEmpty())
                    out += "@Invalid()";
                for (qsizetype i = 0; i < items.size(); ++i) {
                    if (i > 0)
                        out += ", ";
                    escapeString(variantToString(items[i]), out);
                }
            } else {
                escapeString(variantToString(value), out);
            }
            out += '\n';
        }
    }
    return out;
}

QSettings::Format settingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), &readSettings, &writeSettings, Qt::CaseSensitive);
    return format;
}

} // namespace velled::ini
