/*
 * Takes ids out of their stored forms: a bar-joined pair from text, and a block id from a Folvin's
 * reference.
 */
#include "core/SourceReferenceForms.h"

#include "core/Folvin.h"

namespace velled {

std::optional<std::pair<QString, QString>> splitPairId(const QString& text)
{
    // "||a|b|c" gives start 2 and bar 3, hence "a" and "b|c". Text made of bars alone, or "a|",
    // gives nothing.
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'|')
        ++start;
    const qsizetype bar = text.indexOf(u'|', start);
    if (bar < 0)
        return std::nullopt;
    QString first = text.mid(start, bar - start);
    QString second = text.mid(bar + 1);
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;
    return std::make_pair(std::move(first), std::move(second));
}

std::optional<QString> notionBlockId(const Folvin* folvin)
{
    // A null pointer and a Folvin without a reference are both accepted.
    if (!folvin || !folvin->sourceRef)
        return std::nullopt;
    const SourceReference& ref = *folvin->sourceRef;
    if (ref.sourceId == sourceids::notion || ref.sourceId == sourceids::notionPage)
        return ref.externalId;
    return std::nullopt;
}

} // namespace velled
