/*
 * Hashes task candidates and matches their text against a query that the caller has already
 * lowered.
 */
#include "core/TaskCandidate.h"

namespace velled {

namespace {

size_t combineOptional(QtPrivate::QHashCombine& combine, size_t seed, const std::optional<QString>& value)
{
    // The flag keeps an absent value apart from an empty string.
    seed = combine(seed, value.has_value());
    return value ? combine(seed, *value) : seed;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool lowerContains(QStringView text, QStringView loweredQuery)
{
    if (loweredQuery.isEmpty())
        return true;
    if (isAscii(text)) {
        // Lowered ASCII stays ASCII, so it can only hold an ASCII query, and for ASCII
        // lowering and case folding agree.
        return isAscii(loweredQuery) && text.contains(loweredQuery, Qt::CaseInsensitive);
    }
    // Non-ASCII text needs real lowering even for an ASCII query: the Kelvin sign U+212A lowers to
    // a plain "k".
    return text.toString().toLower().contains(loweredQuery);
}

size_t qHash(const TaskCandidate& c, size_t seed) noexcept
{
    // Mixes in all the fields the defaulted operator== compares, so equal candidates hash alike.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, c.externalId);
    seed = combine(seed, c.sourceId);
    seed = combine(seed, c.title);
    seed = combineOptional(combine, seed, c.context);
    seed = combineOptional(combine, seed, c.section);
    seed = combineOptional(combine, seed, c.originName);
    seed = combine(seed, c.sectionRank);
    seed = combineOptional(combine, seed, c.parentExternalId);
    return seed;
}

} // namespace velled
