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

} // namespace velled
