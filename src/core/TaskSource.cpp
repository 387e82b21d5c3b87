/*
 * Gives a task source its identity and a fetch that reports errors as values: fetchCandidates
 * awaits the subclass's candidates() and turns whatever it throws into a classified SourceError.
 */
#include "core/TaskSource.h"

namespace velled {

QString toString(SourceAuthorizationStatus status)
{
    switch (status) {
    case SourceAuthorizationStatus::notConfigured:
        return QStringLiteral("notConfigured");
    case SourceAuthorizationStatus::notDetermined:
        return QStringLiteral("notDetermined");
    case SourceAuthorizationStatus::denied:
        return QStringLiteral("denied");
    case SourceAuthorizationStatus::authorized:
        return QStringLiteral("authorized");
    case SourceAuthorizationStatus::restricted:
        return QStringLiteral("restricted");
    }
    return {};
}

TaskSource::TaskSource(QString id, QString displayName)
    : m_id(std::move(id))
    , m_displayName(std::move(displayName))
{
}

TaskSource::~TaskSource() = default;

QCoro::Task<CandidateResult> TaskSource::fetchCandidates(QString matching)
{
    // Carries the exception out of the handler, so that classify runs after it. A successful fetch
    // has already returned, so the pointer is set whenever that call is reached.
    std::exception_ptr failure;
    try {
        co_return co_await candidates(std::move(matching));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return std::unexpected(SourceError::classify(failure));
}

} // namespace velled
