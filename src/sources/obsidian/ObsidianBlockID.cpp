/*
 * Creates, finds, replaces and removes the "^id" markers that end a line. strip() does the
 * parsing, and stamp() and removeOwn() build on its result. generateUnique() draws from generate()
 * until an id is new both to the note's lines and to the caller's set of issued ids, which
 * IssuedIds can supply per note.
 */
#include "sources/obsidian/ObsidianBlockID.h"

#include "sources/obsidian/ObsidianText.h"

#include <QRandomGenerator>

namespace velled::ObsidianBlockID {

using namespace ObsidianText;

namespace {

bool isIdChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

QString generate(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    static constexpr char16_t alphabet[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
    // 7 March 2025, 14:05:09 local time, gives "vl-250307-140509-" and then the two random
    // characters.
    QString id = QStringLiteral("vl-") + twoDigits(d.year() % 100) + twoDigits(d.month()) + twoDigits(d.day())
        + QLatin1Char('-') + twoDigits(t.hour()) + twoDigits(t.minute()) + twoDigits(t.second()) + QLatin1Char('-');
    // bounded(36) yields 0 to 35, so the terminating null of the alphabet is never picked.
    for (int i = 0; i < 2; ++i)
        id.append(QChar(alphabet[QRandomGenerator::system()->bounded(36)]));
    return id;
}

QString generateUnique(const QDateTime& date, const QStringList& lines, const QSet<QString>& issued)
{
    // 1296 ids a second; far more draws than that mean the second is used up.
    constexpr int kDrawsPerSecond = 4096;
    for (int draw = 0;; ++draw) {
        // Integer division moves the clock: draws 0 to 4095 use the given second, 4096 to 8191 the
        // next one.
        const QString id = generate(date.addSecs(draw / kDrawsPerSecond));
        if (issued.contains(id))
            continue;
        // A plain substring test, stricter than strip(): the id counts as taken wherever it stands
        // in a line, even in the middle.
        const QString needle = QLatin1Char('^') + id;
        const bool taken = std::any_of(lines.cbegin(), lines.cend(),
                                       [&](const QString& line) { return line.contains(needle); });
        if (!taken)
            return id;
    }
}

QSet<QString> IssuedIds::of(const QString& note) const
{
    // The lock covers the copying of the set; the caller gets a snapshot that later add() calls do
    // not change.
    const QMutexLocker lock(&m_mutex);
    return m_ids.value(note);
}

void IssuedIds::add(const QString& note, const QString& id)
{
    const QMutexLocker lock(&m_mutex);
    m_ids[note].insert(id);
}

// "\s\^([A-Za-z0-9-]+)\s*$": the id must be the last run before a tail of white space
// (and at most one final line terminator), so there is one candidate position.
Stripped strip(QStringView line)
{
    // For "- [ ] Buy ^ab1" with two trailing spaces, n is 16, tail 14 and start 11; the result is
    // "- [ ] Buy" and "ab1".
    const qsizetype n = line.size();
    qsizetype tail = n;
    if (n > 0) {
        const char32_t last = line[n - 1].unicode();
        if (isPatternSpace(last) || isLineTerminator(last)) {
            tail = n - 1;
            while (tail > 0 && isPatternSpace(line[tail - 1].unicode()))
                --tail;
        }
    }
    qsizetype start = tail;
    while (start > 0 && isIdChar(line[start - 1]))
        --start;
    // start == tail means no id characters; start < 2 leaves no room for white space and "^" and
    // would make the two reads run out of bounds. "Buy^ab1" has no white space before the caret,
    // so it comes back whole, without an id.
    if (start == tail || start < 2 || line[start - 1] != u'^' || !isPatternSpace(line[start - 2].unicode()))
        return {line.toString(), std::nullopt};

    // The match runs to the end, except a final terminator that "\s*" cannot take.
    QString rest = line.left(start - 2).toString();
    const char32_t last = line[n - 1].unicode();
    if (tail < n && !isPatternSpace(last))
        rest.append(line[n - 1]);
    return {rest, line.mid(start, tail - start).toString()};
}

QString stamp(QStringView line, const QString& id)
{
    // Any marker already there is replaced, not only ours: "Buy ^old" stamped with "new" becomes
    // "Buy ^new".
    const QString base = withoutTrailingSpacesAndTabs(strip(line).line);
    if (isBlank(base))
        return QLatin1Char('^') + id;
    return base + QStringLiteral(" ^") + id;
}

bool isOwn(QStringView id) { return id.startsWith(u"vl-"); }

QString removeOwn(QStringView line)
{
    // A line with a foreign id or none is returned unchanged, trailing spaces included; only a
    // line that loses our marker is trimmed.
    const Stripped stripped = strip(line);
    if (stripped.id && isOwn(*stripped.id))
        return withoutTrailingSpacesAndTabs(stripped.line);
    return line.toString();
}

} // namespace velled::ObsidianBlockID
