/*
 * Converts task references between text and a variant of line index or block id. parse and
 * toString are near inverses: parse cuts the text and picks the variant alternative, and toString
 * rebuilds it through lineForm or blockForm. The number is normalised on the way, so "a.md#L+05"
 * comes back as "a.md#L5".
 */
#include "sources/obsidian/ObsidianTaskRef.h"

#include <QHashFunctions>

#include <limits>

namespace velled {

namespace {

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<qint64> parseDecimal(QStringView s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    // Accumulate as a negative number so the minimum fits.
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. After 922337203685477580 a
        // digit 8 still fits, as it gives exactly the minimum, but a digit 9 is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so without a minus sign 9223372036854775808 is
        // out of range.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

std::optional<qint64> ObsidianTaskRef::lineIndex() const
{
    if (const auto* line = std::get_if<Line>(&identifier))
        return line->index;
    return std::nullopt;
}

std::optional<QString> ObsidianTaskRef::blockId() const
{
    if (const auto* block = std::get_if<BlockId>(&identifier))
        return block->id;
    return std::nullopt;
}

std::optional<ObsidianTaskRef> ObsidianTaskRef::parse(QStringView text)
{
    const qsizetype hash = text.lastIndexOf(u'#');
    if (hash < 0)
        return std::nullopt;
    const QString path = text.left(hash).toString();
    const QStringView fragment = text.mid(hash + 1);
    if (fragment.startsWith(u'L')) {
        // An "L" without a valid number falls through to the block test, which it fails, so the
        // result is empty.
        if (const auto n = parseDecimal(fragment.mid(1)))
            return ObsidianTaskRef{path, Line{*n}};
    }
    if (fragment.startsWith(u'^'))
        return ObsidianTaskRef{path, BlockId{fragment.mid(1).toString()}};
    return std::nullopt;
}

QString ObsidianTaskRef::lineForm(const QString& relativePath, qint64 lineIndex)
{
    return relativePath + QStringLiteral("#L") + QString::number(lineIndex);
}

QString ObsidianTaskRef::blockForm(const QString& relativePath, const QString& blockId)
{
    return relativePath + QStringLiteral("#^") + blockId;
}

QString ObsidianTaskRef::toString() const
{
    if (const auto* line = std::get_if<Line>(&identifier))
        return lineForm(relativePath, line->index);
    return blockForm(relativePath, std::get<BlockId>(identifier).id);
}

// Equal references must hash alike, so this uses the same parts as operator==. The 0 or 1 keeps
// the two kinds of identifier apart.
size_t qHash(const ObsidianTaskRef& ref, size_t seed)
{
    if (const auto index = ref.lineIndex())
        return qHashMulti(seed, ref.relativePath, 0, *index);
    return qHashMulti(seed, ref.relativePath, 1, *ref.blockId());
}

} // namespace velled
