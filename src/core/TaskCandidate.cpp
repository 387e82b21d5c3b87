#include "core/TaskCandidate.h"

namespace velled {

namespace {

size_t combineOptional(QtPrivate::QHashCombine& combine, size_t seed, const std::optional<QString>& value)
{
    seed = combine(seed, value.has_value());
    return value ? combine(seed, *value) : seed;
}

} // namespace

size_t qHash(const TaskCandidate& c, size_t seed) noexcept
{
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
