#pragma once

#include "core/SourceReference.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace velled {

// One open task offered by a source.
struct TaskCandidate {
    QString externalId;
    QString sourceId;
    QString title;
    std::optional<QString> context;
    std::optional<QString> section;
    std::optional<QString> originName;
    int sectionRank = 0;
    std::optional<QString> parentExternalId;

    // sourceId + ":" + externalId, unescaped; unique across sources.
    QString id() const { return sourceId + QLatin1Char(':') + externalId; }
    // The reference handed to the session store when the candidate is picked.
    SourceReference reference() const { return {sourceId, externalId, parentExternalId}; }

    bool operator==(const TaskCandidate&) const = default;
};

size_t qHash(const TaskCandidate& candidate, size_t seed = 0) noexcept;

// Whether `text`, lowered, holds `loweredQuery` (already lowered; empty holds always), as
// `text.toLower().contains(loweredQuery)` says, without a lowered copy for plain ASCII:
// the sources' filters run it over thousands of titles per typed letter.
bool lowerContains(QStringView text, QStringView loweredQuery);

} // namespace velled

// Only Qt's implicitly shared strings and optionals of them: lists of thousands of
// candidates grow by reallocating instead of moving each one.
Q_DECLARE_TYPEINFO(velled::TaskCandidate, Q_RELOCATABLE_TYPE);
