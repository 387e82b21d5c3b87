#include "files/IniFormat.h"

#include "files/FileIO.h"
#include "files/Log.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimeZone>

#include <algorithm>
#include <numeric>
#include <optional>
#include <tuple>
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

// What a line's bytes are: UTF-8 text, other text (read as Latin-1, one character a byte,
// so nothing of it is lost), or bytes no text holds (control bytes QSettings escapes).
enum class LineText { utf8, latin1, notText };

LineText lineText(QByteArrayView line)
{
    bool ascii = true;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return LineText::notText;
        ascii = ascii && byte < 0x80;
    }
    if (ascii)
        return LineText::utf8;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8(line);
    return utf8.hasError() ? LineText::latin1 : LineText::utf8;
}

constexpr QByteArrayView kByteOrderMark("\xef\xbb\xbf");

// Line numbers (from 1) of offsets in the file; a line ends at "\n", "\r\n" or "\r".
class LineNumbers {
public:
    explicit LineNumbers(QByteArrayView data) : m_data(data) {}

    qsizetype at(qsizetype offset)
    {
        if (m_starts.isEmpty()) {
            m_starts.append(0);
            for (qsizetype i = 0; i < m_data.size(); ++i) {
                if (m_data[i] == '\n' || (m_data[i] == '\r' && (i + 1 == m_data.size() || m_data[i + 1] != '\n')))
                    m_starts.append(i + 1);
            }
        }
        return std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset) - m_starts.cbegin();
    }

private:
    QByteArrayView m_data;
    QList<qsizetype> m_starts;
};

// A section's lines from all the places it comes in the file, each part with where it was.
struct SectionPart {
    qsizetype textStart;
    qsizetype fileStart;
    bool headerIsText;
};

struct Section {
    QByteArray text;
    QList<SectionPart> parts;
};

// "\" stands for "/", "%XX" and "%UXXXX" for one character.
void unescapeKey(QByteArrayView key, QString& out, bool latin1)
{
    const QString decoded = latin1 ? QString::fromLatin1(key) : QString::fromUtf8(key);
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
bool unescapeValue(QByteArrayView str, QString& text, QStringList& list, bool latin1)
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
    QStringDecoder decoder(latin1 ? QStringDecoder::Latin1 : QStringDecoder::Utf8);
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
            text += decoder(str.sliced(i, j - i));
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

// Kinds read from a binary value: fixed-size values, text whose stated length fits in what
// follows, and lists and maps of those. Images, fonts, URLs, hashes and named types are not
// read. The ids are those of the older stream ("@Variant("), which numbers the smaller
// integers and single-precision reals above 128.
enum : quint32 {
    kInvalid = 0, kBool = 1, kInt = 2, kUInt = 3, kLongLong = 4, kULongLong = 5, kDouble = 6, kChar = 7,
    kMap = 8, kList = 9, kString = 10, kStringList = 11, kByteArray = 12, kDate = 14, kTime = 15, kDateTime = 16,
    kRect = 19, kRectF = 20, kSize = 21, kSizeF = 22, kLine = 23, kLineF = 24, kPoint = 25, kPointF = 26,
    kLong = 129, kShort = 130, kSmallChar = 131, kULong = 132, kUShort = 133, kUChar = 134, kFloat = 135,
    kSChar = 137,
};

// The bytes a fixed-size kind takes in the older stream; 0 for the other kinds.
qsizetype fixedSize(quint32 type)
{
    switch (type) {
    case kBool: case kSmallChar: case kUChar: case kSChar: return 1;
    case kChar: case kShort: case kUShort: return 2;
    case kInt: case kUInt: case kDate: case kTime: case kFloat: return 4;
    case kLongLong: case kULongLong: case kDouble: case kSize: case kPoint: case kLong: case kULong: return 8;
    case kDateTime: return 9; // day, time, kind of time
    case kRect: case kSizeF: case kLine: case kPointF: return 16;
    case kRectF: case kLineF: return 32;
    default: return 0;
    }
}

bool lengthFits(QByteArrayView payload, qsizetype at)
{
    if (at + 4 > payload.size())
        return true; // the read stops at the missing length
    const quint32 length = bigEndian32(payload, at);
    return length == 0xffffffffu || length <= quint64(payload.size() - at - 4);
}

// Where a text or byte array that starts at `at` ends; nothing when it does not fit.
std::optional<qsizetype> sizedEnd(QByteArrayView payload, qsizetype at)
{
    if (at + 4 > payload.size())
        return std::nullopt;
    const quint32 length = bigEndian32(payload, at);
    if (length == 0xffffffffu)
        return at + 4;
    if (length > quint64(payload.size() - at - 4))
        return std::nullopt;
    return at + 4 + length;
}

// Where one plain value of the older stream (its type, then the value) that starts at `at`
// ends; nothing when it is not of a plain kind or does not fit.
std::optional<qsizetype> plainEnd(QByteArrayView payload, qsizetype at)
{
    if (at + 4 > payload.size())
        return std::nullopt;
    const quint32 type = bigEndian32(payload, at);
    at += 4;
    // No value: the older stream writes a text after it.
    if (type == kInvalid || type == kString || type == kByteArray)
        return sizedEnd(payload, at);
    const qsizetype size = fixedSize(type);
    if (size == 0 || at + size > payload.size())
        return std::nullopt;
    return at + size;
}

// A list or map of plain values, read whole: every count and length is checked against the
// bytes that follow before the stream reads it, so no count asks for more than they hold.
bool containerIsReadable(QByteArrayView payload)
{
    const quint32 type = bigEndian32(payload, 0);
    if (payload.size() < 8)
        return false;
    const quint32 count = bigEndian32(payload, 4);
    // Each entry takes at least four bytes.
    if (count > quint64(payload.size() - 8) / 4)
        return false;
    qsizetype at = 8;
    for (quint32 i = 0; i < count; ++i) {
        std::optional<qsizetype> end;
        if (type == kStringList) {
            end = sizedEnd(payload, at);
        } else if (type == kList) {
            end = plainEnd(payload, at);
        } else {
            end = sizedEnd(payload, at);
            if (end)
                end = plainEnd(payload, *end);
        }
        if (!end)
            return false;
        at = *end;
    }
    return at == payload.size();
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
    case kMap:
    case kList:
    case kStringList:
        return !dateTimeForm && containerIsReadable(payload);
    default:
        return (type >= kBool && type <= kChar) || (type >= kRect && type <= kPointF)
               || (!dateTimeForm && fixedSize(type) > 0);
    }
}

QString variantToString(const QVariant& value);

// The forms QSettings gives a value that is not plain text, each closed by ")".
constexpr QLatin1StringView kStoredForms[] = {
    QLatin1StringView("@ByteArray("), QLatin1StringView("@String("), QLatin1StringView("@Variant("),
    QLatin1StringView("@DateTime("),  QLatin1StringView("@Rect("),   QLatin1StringView("@Size("),
    QLatin1StringView("@Point("),     QLatin1StringView("@Invalid("),
};

bool isValidValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().isValid();
    case QMetaType::QTime:
        return value.toTime().isValid();
    case QMetaType::QDateTime: {
        // A moment in a zone Qt cannot name is damaged: Qt would write it back as a moment
        // without a zone.
        const QDateTime moment = value.toDateTime();
        return moment.isValid() && (moment.timeSpec() != Qt::TimeZone || moment.timeZone().isValid());
    }
    case QMetaType::QVariantList: {
        // A list or map may hold no value in a place; what it holds must be whole.
        const QVariantList items = value.toList();
        return std::all_of(items.cbegin(), items.cend(),
                           [](const QVariant& item) { return !item.isValid() || isValidValue(item); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap entries = value.toMap();
        return std::all_of(entries.cbegin(), entries.cend(),
                           [](const QVariant& entry) { return !entry.isValid() || isValidValue(entry); });
    }
    default:
        return value.isValid();
    }
}

// The bytes a stored form's characters stand for, one each; nothing when a character
// cannot be a byte.
std::optional<QByteArray> formBytes(QStringView text)
{
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xff; }))
        return std::nullopt;
    return text.toLatin1();
}

// A value in Qt's binary form: read only when the stream uses every byte, the value is
// valid, and written again it gives the same bytes, so a save changes nothing of it.
std::optional<QVariant> streamedValue(QByteArray payload, bool dateTimeForm)
{
    if (!binaryValueIsReadable(payload, dateTimeForm))
        return std::nullopt;
    const auto version = dateTimeForm ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0;
    QDataStream stream(&payload, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant result;
    stream >> result;
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !isValidValue(result))
        return std::nullopt;
    QByteArray again;
    {
        QDataStream out(&again, QIODevice::WriteOnly);
        out.setVersion(version);
        out << result;
    }
    if (again != payload)
        return std::nullopt;
    // A moment in a named zone is kept in UTC.
    if (result.metaType().id() == QMetaType::QDateTime && result.toDateTime().timeSpec() == Qt::TimeZone)
        return QVariant(result.toDateTime().toUTC());
    return result;
}

// Nothing for a value in a stored form that is damaged: cut short (no closing ")"), with
// bytes to spare or missing, out of range, or of a kind that is not read. Qt would read
// it as something else, and a save would write that back in its place.
std::optional<QVariant> stringToVariant(const QString& s)
{
    if (!s.startsWith(u'@'))
        return QVariant(s);
    if (s.startsWith(QLatin1String("@@")))
        return QVariant(s.sliced(1));
    const auto* form = std::find_if(std::begin(kStoredForms), std::end(kStoredForms),
                                    [&](QLatin1StringView f) { return s.startsWith(f); });
    // Text that only starts with "@" reads as it stands, as in QSettings.
    if (form == std::end(kStoredForms))
        return QVariant(s);
    if (!s.endsWith(u')'))
        return std::nullopt;
    const QStringView inside = QStringView(s).sliced(form->size()).chopped(1);
    const QLatin1StringView name = *form;
    if (name == QLatin1String("@String("))
        return QVariant(inside.toString());
    const bool dateTime = name == QLatin1String("@DateTime(");
    if (name == QLatin1String("@ByteArray(") || dateTime || name == QLatin1String("@Variant(")) {
        auto bytes = formBytes(inside);
        if (!bytes)
            return std::nullopt;
        if (name == QLatin1String("@ByteArray("))
            return QVariant(*bytes);
        return streamedValue(std::move(*bytes), dateTime);
    }
    if (name == QLatin1String("@Invalid("))
        return inside.isEmpty() ? std::optional(QVariant()) : std::nullopt;
    // "@Rect(1 2 3 4)", "@Size(5 6)", "@Point(-7 8)": read when written back they are the
    // same text, each number whole and in range.
    const QStringList args = splitArgs(s, form->size() - 1);
    QVariant value;
    if (name == QLatin1String("@Rect(") && args.size() == 4)
        value = QRect(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt());
    else if (name == QLatin1String("@Size(") && args.size() == 2)
        value = QSize(args[0].toInt(), args[1].toInt());
    else if (name == QLatin1String("@Point(") && args.size() == 2)
        value = QPoint(args[0].toInt(), args[1].toInt());
    if (!value.isValid() || variantToString(value) != s)
        return std::nullopt;
    return value;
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

// Who is told of damage in which file, and the files not to write over: their damage
// could not be kept aside.
struct Watches {
    QMutex mutex;
    QList<std::tuple<const DamageWatch*, QString, std::function<void(const QString&)>>> watchers;
    QHash<QString, bool> unkept; // path → whether a refused write was logged
};

Watches& watches()
{
    static Watches instance;
    return instance;
}

QString watchedPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

void tellWatchers(const QString& path, const QString& report)
{
    const QString key = watchedPath(path);
    QList<std::function<void(const QString&)>> told;
    {
        QMutexLocker lock(&watches().mutex);
        for (const auto& [watch, watched, onDamage] : watches().watchers) {
            if (watched == key)
                told.append(onDamage);
        }
    }
    for (const auto& onDamage : told)
        onDamage(report);
}

void setUnkept(const QString& path, bool unkept)
{
    QMutexLocker lock(&watches().mutex);
    if (unkept)
        watches().unkept.insert(watchedPath(path), false);
    else
        watches().unkept.remove(watchedPath(path));
}

// How many copies kept aside stay beside a settings file: the newest.
constexpr qsizetype kKeptCopies = 3;

// A file that is no settings file at all goes aside whole; the program starts with none.
void moveAsideWhole(const QString& path, const QString& what, const QDateTime& now)
{
    const QString name = QFileInfo(path).fileName();
    log::error(logSettings(), QStringLiteral("%1 %2; starting with no settings").arg(name, what));
    const auto moved = files::moveAside(path, now);
    if (moved) {
        log::error(logSettings(), QStringLiteral("%1 kept as %2").arg(name, QFileInfo(*moved).fileName()));
        files::removeOlderCopiesAside(path, *moved, kKeptCopies, logSettings());
        tellWatchers(path, QStringLiteral("%1 %2; kept as %3").arg(name, what, QFileInfo(*moved).fileName()));
        return;
    }
    log::error(logSettings(), QStringLiteral("%1 could not be moved aside: %2").arg(name, moved.error()));
    setUnkept(path, true);
    tellWatchers(path, QStringLiteral("%1 %2; it could not be moved aside (%3), so it is not written over")
                           .arg(name, what, moved.error()));
}

QString unreadReason(Parsed::Unread why)
{
    switch (why) {
    case Parsed::Unread::noEquals:
        return QStringLiteral("it holds no \"=\"");
    case Parsed::Unread::notText:
        return QStringLiteral("it holds bytes that are not text");
    case Parsed::Unread::inUnreadSection:
        return QStringLiteral("the name of its section is not text");
    }
    return {};
}

// A few lines name each kind of damage; a file damaged all over must not flood the log.
void logDamage(const QString& name, const Parsed& parsed)
{
    constexpr qsizetype kNamed = 5;
    for (const QString& key : parsed.refused.first(std::min(kNamed, parsed.refused.size())))
        log::error(logSettings(), QStringLiteral("%1: value of %2 not read: damaged, or of a kind the program does not read")
                                      .arg(name, log::priv(key)));
    if (parsed.refused.size() > kNamed)
        log::error(logSettings(), QStringLiteral("%1: %2 more values not read").arg(name).arg(parsed.refused.size() - kNamed));
    for (const Parsed::UnreadLine& line : parsed.unread.first(std::min(kNamed, parsed.unread.size())))
        log::error(logSettings(), QStringLiteral("%1: line %2 not read: %3").arg(name).arg(line.line).arg(unreadReason(line.why)));
    if (parsed.unread.size() > kNamed)
        log::error(logSettings(), QStringLiteral("%1: %2 more lines not read").arg(name).arg(parsed.unread.size() - kNamed));
    for (const qsizetype line : parsed.latin1Lines.first(std::min(kNamed, parsed.latin1Lines.size())))
        log::info(logSettings(), QStringLiteral("%1: line %2 is not UTF-8; read as Latin-1").arg(name).arg(line));
    if (parsed.latin1Lines.size() > kNamed)
        log::info(logSettings(),
                  QStringLiteral("%1: %2 more lines read as Latin-1").arg(name).arg(parsed.latin1Lines.size() - kNamed));
}

QString counted(qsizetype count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// The copy kept aside of the file at `path` that holds these bytes, or the same damaged
// lines: a save since changed other lines only.
std::optional<QString> copyAsideHoldingDamage(const QString& path, const QByteArray& bytes, const QByteArray& damage)
{
    if (const auto copy = files::copyAsideHolding(path, bytes))
        return copy;
    for (const QFileInfo& copy : files::copiesAside(path)) {
        QFile f(copy.filePath());
        if (copy.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray held = f.read(kMaxFileBytes + 1);
        if (held.size() <= kMaxFileBytes && parse(held).damagedLines == damage)
            return copy.fileName();
    }
    return std::nullopt;
}

// A file with lines not read or values refused is copied aside as it was, once for each
// content of those lines. A save keeps them where they stand; the copy is what the user
// finds, and the report names it.
void keepAside(const QString& path, const QByteArray& bytes, const Parsed& parsed, const QDateTime& now)
{
    const QString name = QFileInfo(path).fileName();
    if (const auto copy = copyAsideHoldingDamage(path, bytes, parsed.damagedLines)) {
        log::info(logSettings(), QStringLiteral("%1 is kept as it is in %2 already").arg(name, *copy));
        return;
    }
    QStringList notRead;
    if (!parsed.unread.isEmpty())
        notRead << counted(parsed.unread.size(), "line", "lines");
    if (!parsed.refused.isEmpty())
        notRead << counted(parsed.refused.size(), "value", "values");
    const QString what = QStringLiteral("%1 read in part: %2 not read").arg(name, notRead.join(QStringLiteral(" and ")));
    const auto kept = files::copyAside(path, bytes, now);
    if (kept) {
        log::error(logSettings(), QStringLiteral("%1 kept as it was in %2").arg(name, QFileInfo(*kept).fileName()));
        files::removeOlderCopiesAside(path, *kept, kKeptCopies, logSettings());
        tellWatchers(path, QStringLiteral("%1; kept as it was in %2").arg(what, QFileInfo(*kept).fileName()));
        return;
    }
    log::error(logSettings(), QStringLiteral("%1 could not be kept aside: %2").arg(name, kept.error()));
    setUnkept(path, true);
    tellWatchers(path, QStringLiteral("%1; it could not be kept aside (%2), so it is not written over").arg(what, kept.error()));
}

} // namespace

namespace {

// Where each line that gives a key its value stands in the file, and where each section
// can take a new key: what a save needs to change one line and leave every other byte.
struct Layout {
    struct Entry {
        QString key;
        QString section; // "" for [General], "Name/" for the others, as the key starts
        qsizetype start; // the line's first byte after its indentation
        qsizetype equals;
        qsizetype end; // where the line ends: its line break, a ';' comment, or the end
        bool keyKept; // the key's bytes read the same once the line is UTF-8
    };
    // In the order the reader reads them: the last one of a key gives its value.
    QList<Entry> entries;
    // Where each section's headers that are text end, in file order.
    QHash<QString, QList<qsizetype>> headerEnds;
    // Where the file's last header and its last line start (after their indentation), and
    // the section of that header (none when its name is not text).
    qsizetype lastHeaderStart = -1;
    qsizetype lastLineStart = -1;
    std::optional<QString> lastHeaderSection;
    // The file's first line is a header.
    bool startsWithHeader = false;
    // The lines not read, and those refused with the key they would give, in file order.
    struct Damaged {
        QByteArrayView bytes;
        std::optional<QString> refusedKey;
        bool operator==(const Damaged&) const = default;
    };
    QList<Damaged> damaged;
};

// The file's text from `at` on: its ';' comment, then its line break.
qsizetype physicalLineEnd(QByteArrayView data, qsizetype at)
{
    while (at < data.size() && data[at] != '\n' && data[at] != '\r')
        ++at;
    if (at < data.size() && data[at] == '\r')
        ++at;
    else if (at < data.size())
        return at + 1;
    if (at < data.size() && data[at] == '\n')
        ++at;
    return at;
}

Parsed scan(QByteArrayView data, Layout* layout, bool readNoise = false)
{
    Parsed parsed;
    LineNumbers lineNumbers(data);
    // Lines not read or refused, with where they start: what a copy kept aside must hold.
    QList<std::pair<qsizetype, Layout::Damaged>> damaged;
    // First the sections, as QSettings finds them: their headers are looked for past a
    // leading byte order mark, which stays in the text of the first, unnamed section; a
    // section that comes again continues its text after a line break. Each part of a
    // section's text remembers where in the file it was.
    QMap<QString, Section> sections;
    QString section;
    qsizetype sectionStart = 0;
    bool headerIsText = true;
    qsizetype pos = data.startsWith(kByteOrderMark) ? 3 : 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equals = -1;
    qsizetype textLines = 0;
    qsizetype otherLines = 0;
    const auto endSection = [&](qsizetype end) {
        Section& s = sections[section];
        if (!s.text.isEmpty())
            s.text += '\n';
        s.parts.append({s.text.size(), sectionStart, headerIsText});
        s.text += data.sliced(sectionStart, end - sectionStart);
    };
    while (readLine(data, pos, lineStart, lineLength, equals)) {
        const QByteArrayView line = data.sliced(lineStart, lineLength);
        const LineText kind = lineText(line);
        ++(kind == LineText::notText ? otherLines : textLines);
        if (layout) {
            if (layout->lastLineStart < 0)
                layout->startsWithHeader = line.startsWith('[');
            layout->lastLineStart = lineStart;
        }
        if (!line.startsWith('['))
            continue;
        if (layout)
            layout->lastHeaderStart = lineStart;
        endSection(lineStart);
        qsizetype close = line.indexOf(']');
        if (close < 0)
            close = line.size();
        const QByteArrayView name = line.first(close).sliced(1).trimmed();
        section.clear();
        if (name.compare("%general", Qt::CaseInsensitive) == 0) {
            section = QString::fromLatin1(name.sliced(1)) + u'/';
        } else if (name.compare("general", Qt::CaseInsensitive) != 0) {
            unescapeKey(name, section, kind == LineText::latin1);
            section += u'/';
        }
        // The lines of a section whose name is not text are not read either: which
        // section they are in is not known.
        headerIsText = kind != LineText::notText;
        if (!headerIsText) {
            parsed.unread.append({lineNumbers.at(lineStart), Parsed::Unread::notText});
            damaged.append({lineStart, {line, std::nullopt}});
        } else if (kind == LineText::latin1) {
            parsed.latin1Lines.append(lineNumbers.at(lineStart));
        }
        if (layout && headerIsText)
            layout->headerEnds[section].append(lineStart + lineLength);
        if (layout)
            layout->lastHeaderSection = headerIsText ? std::optional(section) : std::nullopt;
        sectionStart = pos;
    }
    endSection(data.size());
    if (otherLines > textLines && !readNoise) {
        parsed.unread.clear();
        parsed.noise = true;
        if (layout)
            *layout = {};
        return parsed;
    }

    // Then each section's lines, sections in the order of their names, a later value of
    // a key over an earlier one; the last value of each key, or nothing where refused.
    // A line QSettings would read otherwise (not text, not UTF-8) is left out or read as
    // Latin-1, and noted. The last line needs no line break, as in QSettings.
    QMap<QString, std::optional<QVariant>> last;
    QSet<QString> refused;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        const QByteArray& text = it.value().text;
        const QList<SectionPart>& parts = it.value().parts;
        pos = 0;
        while (readLine(text, pos, lineStart, lineLength, equals)) {
            const QByteArrayView line = QByteArrayView(text).sliced(lineStart, lineLength);
            if (line.trimmed() == kByteOrderMark)
                continue;
            const SectionPart& part = *std::prev(std::upper_bound(
                parts.cbegin(), parts.cend(), lineStart, [](qsizetype at, const SectionPart& p) { return at < p.textStart; }));
            const qsizetype fileStart = part.fileStart + (lineStart - part.textStart);
            const LineText kind = part.headerIsText ? lineText(line) : LineText::notText;
            const auto unread = !part.headerIsText          ? std::optional(Parsed::Unread::inUnreadSection)
                                : kind == LineText::notText ? std::optional(Parsed::Unread::notText)
                                : equals < 0                ? std::optional(Parsed::Unread::noEquals)
                                                            : std::nullopt;
            if (unread) {
                parsed.unread.append({lineNumbers.at(fileStart), *unread});
                damaged.append({fileStart, {data.sliced(fileStart, lineLength), std::nullopt}});
                continue;
            }
            const bool latin1 = kind == LineText::latin1;
            if (latin1)
                parsed.latin1Lines.append(lineNumbers.at(fileStart));
            const qsizetype at = equals - lineStart;
            QString key = it.key();
            unescapeKey(line.first(at).trimmed(), key, latin1);
            if (layout) {
                // The file's byte order mark is no part of its first line.
                const qsizetype start = fileStart == 0 && data.startsWith(kByteOrderMark) ? 3 : fileStart;
                const QByteArrayView keyBytes = line.first(at);
                const bool ascii = std::all_of(keyBytes.begin(), keyBytes.end(), [](char c) { return quint8(c) < 0x80; });
                layout->entries.append({key, it.key(), start, fileStart + at, fileStart + lineLength, !latin1 || ascii});
            }
            if (!writableAsIs(key)) {
                refused.insert(key);
                damaged.append({fileStart, {data.sliced(fileStart, lineLength), key}});
                continue;
            }
            QString single;
            QStringList list;
            auto value = unescapeValue(line.sliced(at + 1), single, list, latin1) ? stringListToVariant(list)
                                                                                  : stringToVariant(single);
            if (!value) {
                refused.insert(key);
                damaged.append({fileStart, {data.sliced(fileStart, lineLength), key}});
            }
            last.insert(key, std::move(value));
        }
    }
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        if (*it)
            parsed.values.insert(it.key(), **it);
    }
    parsed.refused = QStringList(refused.cbegin(), refused.cend());
    parsed.refused.sort();
    std::stable_sort(parsed.unread.begin(), parsed.unread.end(),
              [](const Parsed::UnreadLine& a, const Parsed::UnreadLine& b) { return a.line < b.line; });
    std::sort(parsed.latin1Lines.begin(), parsed.latin1Lines.end());
    std::sort(damaged.begin(), damaged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto [at, line] : damaged) {
        // The file's byte order mark is no part of its first line, nor the indentation after it.
        if (at == 0 && line.bytes.startsWith(kByteOrderMark)) {
            line.bytes = line.bytes.sliced(kByteOrderMark.size());
            while (line.bytes.startsWith(' ') || line.bytes.startsWith('\t'))
                line.bytes = line.bytes.sliced(1);
        }
        parsed.damagedLines += line.bytes.toByteArray() + '\n';
        if (layout)
            layout->damaged.append(line);
    }
    return parsed;
}

// The line break the file uses: its first one, "\n" where it has none.
QByteArray lineBreakOf(QByteArrayView data)
{
    const qsizetype at = data.indexOf('\n');
    const qsizetype cr = data.indexOf('\r');
    if (cr >= 0 && (at < 0 || cr < at))
        return cr + 1 < data.size() && data[cr + 1] == '\n' ? QByteArray("\r\n") : QByteArray("\r");
    return "\n";
}

// Where the line holding `at` starts: its indentation goes with it.
qsizetype indentStart(QByteArrayView data, qsizetype at)
{
    while (at > 0 && (data[at - 1] == ' ' || data[at - 1] == '\t'))
        --at;
    return at;
}

// A file as the reader reads it, and where its lines stand.
struct Scanned {
    Layout layout;
    Parsed parsed;
};

// What in `edited` would not read as the file `was` with `changes` made, by the reader's
// rules; nothing when it reads so. Without `noiseToo` a file that would be noise is judged
// by the lines it would read.
std::optional<QString> readBackFault(const Scanned& was, QByteArrayView edited,
                                     const QMap<QString, std::optional<QVariant>>& changes, bool noiseToo = true)
{
    Layout is;
    const Parsed& before = was.parsed;
    const Parsed after = scan(edited, &is, !noiseToo);
    if (after.noise && !before.noise)
        return QStringLiteral("it would hold more lines it cannot read than lines it can, and be set aside whole");
    // Compared as the file writes them: the file keeps no types.
    QMap<QString, QVariant> expected = before.values;
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (*change)
            expected.insert(change.key(), asStored(**change));
        else
            expected.remove(change.key());
    }
    const auto asWritten = [](const QMap<QString, QVariant>& values) {
        QMap<QString, QByteArray> texts;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            texts.insert(it.key(), valueText(*it));
        return texts;
    };
    if (asWritten(after.values) != asWritten(expected))
        return QStringLiteral("its values would not read back as the file's with the change");
    // The lines not read, and the refused values of keys not changed, stay as they were (a
    // last line that ends in a backslash may take the break a save puts after it).
    const auto kept = [&](QList<Layout::Damaged> lines) {
        lines.removeIf([&](const Layout::Damaged& line) { return line.refusedKey && changes.contains(*line.refusedKey); });
        for (Layout::Damaged& line : lines) {
            while (!line.bytes.isEmpty() && isSpace(line.bytes.back()))
                line.bytes.chop(1);
        }
        return lines;
    };
    if (kept(was.layout.damaged) != kept(is.damaged))
        return QStringLiteral("a line it does not read would change");
    return std::nullopt;
}

// The header of a section ("" for [General]), as the writer gives it.
QByteArray sectionHeader(const QString& section)
{
    QByteArray name;
    escapeKey(section, name);
    if (name.isEmpty())
        return "[General]";
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return "[%General]";
    return '[' + name + ']';
}

} // namespace

Parsed parse(QByteArrayView data) { return scan(data, nullptr); }

namespace {

using Changes = QMap<QString, std::optional<QVariant>>;

// Bytes put into the file, or a stretch of it replaced.
struct Splice {
    qsizetype from;
    qsizetype to;
    QByteArray text;
};

// One place a section's new keys can go: among the lines of their section as they stand, or
// under a header of their own (a new section).
struct Placement {
    enum class Kind {
        lines,         // the keys' lines as they stand in `text`
        sectionAtEnd,  // a new section at the end of the file
        sectionBefore, // a new section before a header
        sectionFirst,  // a new section before the first lines, which have no header
    };
    Kind kind;
    qsizetype at;
    QByteArray text;
};

// A section's new keys, and the places they can go, in the order they are tried.
struct NewKeys {
    QString section; // "" for [General], "Name/" for the others
    Changes changes;
    QList<Placement> places;
};

// Where a save puts each change, before the new keys find their place.
struct EditPlan {
    QList<Splice> splices; // values replaced, lines removed
    Changes changes;       // the changes those make
    QList<NewKeys> added;
    QByteArray lineBreak;
    bool held = false; // a key set holds its value already
};

// With `rewriteHeld`, a key set to the value it holds has its line written anew too.
EditPlan planEdit(QByteArrayView original, const Scanned& was, const Changes& changes, bool rewriteHeld)
{
    const Layout& layout = was.layout;
    const Parsed& parsed = was.parsed;
    EditPlan plan;
    plan.lineBreak = lineBreakOf(original);
    const QByteArray& lineBreak = plan.lineBreak;
    QHash<QString, QList<qsizetype>> linesOf;
    for (qsizetype i = 0; i < layout.entries.size(); ++i)
        linesOf[layout.entries[i].key].append(i);
    // Keys new to the file, by their section.
    QMap<QString, Changes> added;
    QSet<qsizetype> removed;
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        const QList<qsizetype> lines = linesOf.value(change.key());
        if (!change.value()) {
            // Every line of the key goes, or an earlier one would give it a value again.
            for (const qsizetype i : lines) {
                const Layout::Entry& line = layout.entries[i];
                plan.splices.append({indentStart(original, line.start), physicalLineEnd(original, line.end), {}});
                removed.insert(i);
            }
            plan.changes.insert(change.key(), change.value());
        } else if (!lines.isEmpty()) {
            plan.changes.insert(change.key(), change.value());
            // A value the key holds already, in whatever spelling: its line stays as it is.
            const auto held = parsed.values.constFind(change.key());
            if (held != parsed.values.cend() && valueText(*held) == valueText(asStored(*change.value()))) {
                plan.held = true;
                if (!rewriteHeld)
                    continue;
            }
            // The line that gives the key its value takes the new one where it stands; its
            // key as written, the spacing around the value and a comment after it stay.
            const Layout::Entry& line = layout.entries[lines.last()];
            qsizetype from = line.equals + 1;
            while (from < line.end && (original[from] == ' ' || original[from] == '\t'))
                ++from;
            // A value left open at the end of the file took the line breaks after it: they stay.
            qsizetype to = line.end;
            while (to > from && isSpace(original[to - 1]))
                --to;
            QByteArray text;
            if (!line.keyKept) {
                // A key read as Latin-1 would make the line read as Latin-1, the new value too,
                // or read otherwise once the line is UTF-8: it is written again.
                from = line.start;
                escapeKey(line.key.sliced(line.section.size()), text);
                text += '=';
            }
            text += valueText(*change.value());
            plan.splices.append({from, to, text});
        } else {
            const qsizetype slash = change.key().indexOf(u'/');
            added[slash < 0 ? QString() : change.key().left(slash + 1)].insert(change.key(), change.value());
        }
    }
    const qsizetype start = original.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (auto section = added.cbegin(); section != added.cend(); ++section) {
        NewKeys keys{section.key(), section.value(), {}};
        QByteArray lines;
        for (auto key = section->cbegin(); key != section->cend(); ++key) {
            if (!lines.isEmpty())
                lines += lineBreak;
            escapeKey(key.key().sliced(section.key().size()), lines);
            lines += '=' + valueText(**key);
        }
        using Kind = Placement::Kind;
        // After the section's last line that stays, or its last header.
        qsizetype after = -1;
        for (qsizetype i = 0; i < layout.entries.size(); ++i) {
            if (layout.entries[i].section == section.key() && !removed.contains(i))
                after = std::max(after, layout.entries[i].end);
        }
        if (after < 0 && !layout.headerEnds.value(section.key()).isEmpty())
            after = layout.headerEnds.value(section.key()).last();
        const qsizetype at = after < 0 ? -1 : physicalLineEnd(original, after);
        // A last line without its break keeps going without one.
        const QByteArray afterLine = at > 0 && (original[at - 1] == '\n' || original[at - 1] == '\r')
                                         ? lines + lineBreak : lineBreak + lines;
        if (at >= 0)
            keys.places.append({Kind::lines, at, afterLine});
        // Before the file's last line, when it is of this section and no header (a quote it
        // leaves open, or a backslash at its end, would take in what comes after it).
        const bool lastLineIsHeader = layout.lastLineStart >= 0 && layout.lastLineStart == layout.lastHeaderStart;
        const std::optional<QString> lastLineSection = layout.lastHeaderStart < 0 ? std::optional(QString())
                                                                                  : layout.lastHeaderSection;
        if (layout.lastLineStart >= 0 && !lastLineIsHeader && lastLineSection == section.key())
            keys.places.append({Kind::lines, indentStart(original, layout.lastLineStart), lines + lineBreak});
        // After the section's last line at the end of the file, a line between: a backslash
        // there takes one line break, a second ends the line.
        if (at == original.size())
            keys.places.append({Kind::lines, at, lineBreak + afterLine});
        // A section of their own at the end, before the section holding the last line, or
        // before the first lines when they have no header.
        const QString name = section.key().isEmpty() ? QString() : section.key().chopped(1);
        const QByteArray block = sectionHeader(name) + lineBreak + lines + lineBreak;
        keys.places.append({Kind::sectionAtEnd, original.size(), block});
        // After a backslash that takes the file's last line break (a pair of them included),
        // a line between.
        if (QByteArrayView end = original; end.endsWith('\n') || end.endsWith('\r')) {
            end.chop(1);
            if (end.endsWith('\n') || end.endsWith('\r'))
                end.chop(1);
            if (end.endsWith('\\'))
                keys.places.append({Kind::sectionAtEnd, original.size(), lineBreak + block});
        }
        if (layout.lastHeaderStart >= 0)
            keys.places.append({Kind::sectionBefore, indentStart(original, layout.lastHeaderStart), block});
        else if (layout.lastLineStart >= 0)
            keys.places.append({Kind::sectionFirst, start, block});
        // The keys of [General] before the first line, when it is no header.
        if (section.key().isEmpty() && layout.lastLineStart >= 0 && !layout.startsWithHeader)
            keys.places.append({Kind::lines, start, lines + lineBreak});
        plan.added.append(std::move(keys));
    }
    return plan;
}

// The file with the plan's splices made and each section's new keys at the place `choice`
// names (an index into its places; -1: not put in).
QByteArray applyPlan(QByteArrayView original, const EditPlan& plan, const QList<qsizetype>& choice)
{
    using Kind = Placement::Kind;
    const QByteArray& lineBreak = plan.lineBreak;
    QList<Splice> splices = plan.splices;
    // At one place, lines of a section go before new sections, which go in the order of
    // their names: what comes after a new section's lines is read under its header.
    QMap<qsizetype, QByteArray> lines;
    QMap<qsizetype, QList<const Placement*>> sections;
    for (qsizetype i = 0; i < plan.added.size(); ++i) {
        if (choice[i] < 0)
            continue;
        const Placement& place = plan.added[i].places[choice[i]];
        if (place.kind == Kind::lines)
            lines[place.at] += place.text;
        else
            sections[place.at].append(&place);
    }
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        QByteArray text;
        for (const Placement* place : *it) {
            // A new section at the end starts a line of its own, a blank line after the
            // file's last; before a header one follows it.
            if (place->kind == Kind::sectionAtEnd) {
                if (!text.isEmpty() || !original.isEmpty())
                    text += lineBreak;
                text += place->text;
            } else {
                text += place->text + lineBreak;
            }
        }
        // The first lines had no header: they keep theirs.
        if (it.value().first()->kind == Kind::sectionFirst)
            text += sectionHeader(QString()) + lineBreak;
        // After a last line without its break.
        if (it.value().first()->kind == Kind::sectionAtEnd && !original.isEmpty()) {
            const QByteArray before = lines.value(it.key());
            const QByteArrayView tail = before.isEmpty() ? original : QByteArrayView(before);
            if (!tail.endsWith('\n') && !tail.endsWith('\r'))
                text.prepend(lineBreak);
        }
        lines[it.key()] += text;
    }
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        splices.append({it.key(), it.key(), *it});
    // From the start; at one place what is put in goes before what is replaced there.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.from != b.from ? a.from < b.from : a.from == a.to && b.from != b.to;
    });
    QByteArray out = original.toByteArray();
    qsizetype shift = 0;
    for (const Splice& splice : splices) {
        out.replace(splice.from + shift, splice.to - splice.from, splice.text);
        shift += splice.text.size() - (splice.to - splice.from);
    }
    return out;
}

// The first combination of places (one index into each list of `places`, the first places
// first) for which `readsBack` holds, trying at most `limit` of them.
std::optional<QList<qsizetype>> firstCombination(const QList<QList<qsizetype>>& places, qsizetype limit,
                                                 const std::function<bool(const QList<qsizetype>&)>& readsBack)
{
    QList<qsizetype> at(places.size(), 0);
    for (qsizetype tries = 0; tries < limit; ++tries) {
        QList<qsizetype> choice(places.size());
        for (qsizetype i = 0; i < places.size(); ++i)
            choice[i] = places[i][at[i]];
        if (readsBack(choice))
            return choice;
        qsizetype i = places.size() - 1;
        while (i >= 0 && ++at[i] == places[i].size())
            at[i--] = 0;
        if (i < 0)
            break;
    }
    return std::nullopt;
}

// The edited file by `plan`, its new keys at the first places where it reads back; nothing
// where none does.
std::optional<QByteArray> placed(QByteArrayView original, const Scanned& was, const Changes& changes, const EditPlan& plan)
{
    constexpr qsizetype kTries = 256;
    const auto readsBack = [&](const QList<qsizetype>& choice) {
        return !readBackFault(was, applyPlan(original, plan, choice), changes);
    };
    QList<QList<qsizetype>> all;
    qsizetype combinations = 1;
    for (const NewKeys& keys : plan.added) {
        QList<qsizetype> places(keys.places.size());
        std::iota(places.begin(), places.end(), 0);
        all.append(places);
        combinations = std::min(combinations * places.size(), kTries + 1);
    }
    if (combinations <= kTries) {
        const auto choice = firstCombination(all, kTries, readsBack);
        return choice ? std::optional(applyPlan(original, plan, *choice)) : std::nullopt;
    }
    // Too many: the places where the file reads back with a section's keys alone (whether it
    // would be noise only the whole tells), then their combinations.
    QList<QList<qsizetype>> fitting;
    for (qsizetype i = 0; i < plan.added.size(); ++i) {
        Changes made = plan.changes;
        for (auto it = plan.added[i].changes.cbegin(); it != plan.added[i].changes.cend(); ++it)
            made.insert(it.key(), *it);
        QList<qsizetype> alone(plan.added.size(), -1);
        QList<qsizetype> places;
        for (qsizetype place = 0; place < plan.added[i].places.size(); ++place) {
            alone[i] = place;
            if (!readBackFault(was, applyPlan(original, plan, alone), made, false))
                places.append(place);
        }
        if (places.isEmpty())
            return std::nullopt;
        fitting.append(places);
    }
    const auto choice = firstCombination(fitting, kTries, readsBack);
    return choice ? std::optional(applyPlan(original, plan, *choice)) : std::nullopt;
}

// The edited file: each section's new keys at the first of their places where the file
// reads back with them, the sections' places tried together (the place of one may decide how
// the lines of the file read: a key put first keeps a byte order mark off a line that a
// removal brings to the start); where none does, at the first places. Where none does while
// a key set keeps its line as it holds its value already, that line is written anew (its
// value closed, its key in the writer's form) and the places are tried again.
QByteArray placeAndApply(QByteArrayView original, const Scanned& was, const Changes& changes)
{
    const EditPlan plan = planEdit(original, was, changes, false);
    QByteArray first = applyPlan(original, plan, QList<qsizetype>(plan.added.size(), 0));
    if (plan.added.isEmpty() || !readBackFault(was, first, changes))
        return first;
    if (auto edited = placed(original, was, changes, plan))
        return *edited;
    if (plan.held) {
        if (auto edited = placed(original, was, changes, planEdit(original, was, changes, true)))
            return *edited;
    }
    return first;
}

} // namespace

QByteArray edit(QByteArrayView original, const QMap<QString, std::optional<QVariant>>& changes)
{
    Scanned was;
    was.parsed = scan(original, &was.layout);
    return placeAndApply(original, was, changes);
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
        if (!out.isEmpty())
            out += '\n';
        out += sectionHeader(it.key()) + '\n';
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

QMap<QString, QVariant> readFile(const QString& path, const QByteArray& bytes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!path.isEmpty())
        setUnkept(path, false);
    if (bytes.size() > kMaxFileBytes) {
        if (!path.isEmpty())
            moveAsideWhole(path, QStringLiteral("is larger than %1 bytes").arg(kMaxFileBytes), now);
        return {};
    }
    Parsed parsed = parse(bytes);
    if (parsed.noise) {
        if (!path.isEmpty())
            moveAsideWhole(path, QStringLiteral("is no settings file: most of its lines hold bytes that are not text"), now);
        return {};
    }
    logDamage(QFileInfo(path).fileName(), parsed);
    if (!parsed.damagedLines.isEmpty() && !path.isEmpty())
        keepAside(path, bytes, parsed, now);
    return std::move(parsed.values);
}

std::expected<QByteArray, Refusal> checkedBytesToWrite(const QString& path, QByteArrayView original,
                                                       const QMap<QString, std::optional<QVariant>>& changes)
{
    const auto refused = [](Refusal::Kind kind, const QString& why) { return std::unexpected(Refusal{kind, why}); };
    if (original.size() > kMaxFileBytes)
        return refused(Refusal::Kind::tooLarge, QStringLiteral("it is larger than %1 bytes").arg(kMaxFileBytes));
    if (!path.isEmpty()) {
        QMutexLocker lock(&watches().mutex);
        const auto unkept = watches().unkept.find(watchedPath(path));
        if (unkept != watches().unkept.end()) {
            if (!*unkept)
                log::error(logSettings(), QStringLiteral("%1 not saved: what could not be read in it is not kept elsewhere")
                                              .arg(QFileInfo(path).fileName()));
            *unkept = true;
            return refused(Refusal::Kind::unkeptDamage, QStringLiteral("what could not be read in it is not kept elsewhere"));
        }
    }
    for (const std::optional<QVariant>& change : changes) {
        if (!change)
            continue;
        if (auto why = unwritable(*change))
            return refused(Refusal::Kind::wouldNotReadBack, *why);
    }
    Scanned was;
    was.parsed = scan(original, &was.layout);
    QByteArray edited = placeAndApply(original, was, changes);
    if (edited.size() > kMaxFileBytes)
        return refused(Refusal::Kind::tooLarge, QStringLiteral("it would grow past %1 bytes").arg(kMaxFileBytes));
    if (const auto fault = readBackFault(was, edited, changes))
        return refused(Refusal::Kind::wouldNotReadBack, *fault);
    return edited;
}

namespace {
const QString kOneValue = QStringLiteral("v");
const QByteArray kOneValueLine = QByteArrayLiteral("[General]\nv=");
} // namespace

QByteArray valueText(const QVariant& value)
{
    QByteArray line = write({{kOneValue, value}});
    if (!line.startsWith(kOneValueLine) || !line.endsWith('\n'))
        return {};
    return line.sliced(kOneValueLine.size()).chopped(1);
}

std::optional<QVariant> valueFromText(QByteArrayView text)
{
    const Parsed parsed = parse(QByteArray("v=") + text.toByteArray());
    if (!parsed.readAsWritten() || !parsed.values.contains(kOneValue))
        return std::nullopt;
    return parsed.values.value(kOneValue);
}

QVariant asStored(const QVariant& value)
{
    if (!value.isValid())
        return {};
    return valueFromText(valueText(value)).value_or(value);
}

namespace {

// Kinds the file keeps in a list or map, and on their own.
bool isPlainKind(int type)
{
    switch (type) {
    case QMetaType::UnknownType: case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::QChar:
    case QMetaType::QString: case QMetaType::QByteArray: case QMetaType::QDate: case QMetaType::QTime:
    case QMetaType::QDateTime: case QMetaType::QRect: case QMetaType::QRectF: case QMetaType::QSize:
    case QMetaType::QSizeF: case QMetaType::QLine: case QMetaType::QLineF: case QMetaType::QPoint:
    case QMetaType::QPointF:
        return true;
    default:
        return false;
    }
}

QString typeName(const QVariant& value)
{
    return value.metaType().isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("nothing");
}

// Where a value stands in what is written: alone, as one item of a list written item by
// item, or inside a list or map written whole (Qt's binary form), which holds plain kinds only.
enum class Place { alone, item, inside };

// Why the kinds in `value` are not kept; nothing when they all are.
std::optional<QString> unkeptKind(const QVariant& value, Place place)
{
    const int type = value.metaType().id();
    if (isPlainKind(type))
        return std::nullopt;
    const bool container = type == QMetaType::QStringList || type == QMetaType::QVariantList || type == QMetaType::QVariantMap;
    if (!container)
        return QStringLiteral("a value of type %1 cannot be kept in the settings file").arg(typeName(value));
    if (place == Place::inside)
        return QStringLiteral("a list or map inside a list or map cannot be kept in the settings file");
    if (type == QMetaType::QStringList)
        return std::nullopt;
    // A list of one is written whole, as a map is; other lists item by item.
    const QVariantList items = type == QMetaType::QVariantMap ? value.toMap().values() : value.toList();
    const Place inner = type == QMetaType::QVariantList && items.size() != 1 && place == Place::alone ? Place::item : Place::inside;
    for (const QVariant& item : items) {
        if (auto why = unkeptKind(item, inner))
            return why;
    }
    return std::nullopt;
}

// Whether `read`, what the reader gives back, is `written` as the file keeps it: text for
// Booleans and numbers written alone or as items, a list of texts for a list of them, the
// same moment for a moment (one in a named zone comes back in UTC), the same value for the
// other kinds and for all that a list or map written whole holds.
bool readsBackAs(const QVariant& written, const QVariant& read, Place place)
{
    const int type = written.metaType().id();
    const auto sameItems = [](const QVariantList& a, const QVariantList& b, Place itemPlace) {
        return a.size() == b.size()
               && std::equal(a.cbegin(), a.cend(), b.cbegin(),
                             [&](const QVariant& x, const QVariant& y) { return readsBackAs(x, y, itemPlace); });
    };
    switch (type) {
    case QMetaType::UnknownType:
        return !read.isValid();
    case QMetaType::QString: case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
        if (place == Place::inside)
            break;
        return read.metaType().id() == QMetaType::QString && read.toString() == written.toString();
    case QMetaType::QDateTime:
        return read.metaType().id() == QMetaType::QDateTime && read.toDateTime().isValid()
               && read.toDateTime() == written.toDateTime();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList items = written.toList();
        const int readType = read.metaType().id();
        if (place == Place::alone && !(type == QMetaType::QVariantList && items.size() == 1)) {
            // Written item by item: none as no value, one text as that text.
            if (items.isEmpty())
                return !read.isValid();
            if (items.size() == 1)
                return readsBackAs(items.first(), read, Place::alone);
            return (readType == QMetaType::QStringList || readType == QMetaType::QVariantList)
                   && sameItems(items, read.toList(), Place::item);
        }
        return readType == type && sameItems(items, read.toList(), Place::inside);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap a = written.toMap();
        const QVariantMap b = read.toMap();
        return read.metaType().id() == QMetaType::QVariantMap && a.keys() == b.keys()
               && sameItems(a.values(), b.values(), Place::inside);
    }
    case QMetaType::QRectF: case QMetaType::QSizeF: case QMetaType::QLineF: case QMetaType::QPointF:
        // Their equality is fuzzy: the same bytes are the same value.
        return read.metaType() == written.metaType() && valueText(read) == valueText(written);
    default:
        break;
    }
    return read.metaType() == written.metaType() && read == written;
}

} // namespace

std::optional<QString> unwritable(const QVariant& value)
{
    if (auto why = unkeptKind(value, Place::alone))
        return why;
    const auto read = valueFromText(valueText(value));
    if (!read || !readsBackAs(value, *read, Place::alone))
        return QStringLiteral("this value of type %1 would not read back from the settings file as it was written")
            .arg(typeName(value));
    return std::nullopt;
}

DamageWatch::DamageWatch(const QString& path, std::function<void(const QString& report)> onDamage)
{
    QMutexLocker lock(&watches().mutex);
    watches().watchers.append({this, watchedPath(path), std::move(onDamage)});
}

DamageWatch::~DamageWatch()
{
    QMutexLocker lock(&watches().mutex);
    watches().watchers.removeIf([this](const auto& watcher) { return std::get<0>(watcher) == this; });
}

} // namespace velled::ini
