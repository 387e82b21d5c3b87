/*
 * Builds source errors through one factory per kind and reduces arbitrary exceptions to such an
 * error or to a plain description. Both reductions rethrow the exception_ptr, since catching is
 * how its type can be told. The text shown to the user is derived from the kind at each call, and
 * what() serves that same text as UTF-8.
 */
#include "core/SourceError.h"

#include <QNetworkReply>

namespace velled {

SourceError SourceError::serverError(int statusCode)
{
    SourceError e(Kind::serverError);
    // Other kinds leave the status at 0.
    e.m_status = statusCode;
    return e;
}

SourceError SourceError::rateLimited(std::optional<int> retryAfterSeconds)
{
    SourceError e(Kind::rateLimited);
    e.m_retryAfter = retryAfterSeconds;
    return e;
}

SourceError SourceError::schemaUnreadable(const QString& reason)
{
    SourceError e(Kind::schemaUnreadable);
    // Kept for detail() only; userMessage() shows a fixed line for this kind.
    e.m_detail = reason;
    return e;
}

SourceError SourceError::unknown(const QString& description)
{
    SourceError e(Kind::unknown);
    e.m_detail = description;
    return e;
}

SourceError SourceError::networkUnavailable() { return SourceError(Kind::networkUnavailable); }
SourceError SourceError::authExpired() { return SourceError(Kind::authExpired); }
SourceError SourceError::permissionDenied() { return SourceError(Kind::permissionDenied); }
SourceError SourceError::notConfigured() { return SourceError(Kind::notConfigured); }

SourceError SourceError::classify(std::exception_ptr error)
{
    try {
        // A null pointer must not be rethrown; it falls through to the end and becomes an unknown
        // error with an empty detail.
        if (error)
            std::rethrow_exception(error);
    } catch (const SourceError& e) {
        // Returned as a copy, so status, retry delay and detail survive.
        return e;
    } catch (const TransportError& e) {
        if (e.isOffline())
            return networkUnavailable();
        return unknown(e.description());
    } catch (...) {
    }
    // Reached for null and for exceptions of other types, which describeException rethrows once
    // more to get their text.
    return unknown(describeException(error));
}

QString SourceError::userMessage() const
{
    switch (m_kind) {
    case Kind::serverError:
        return QStringLiteral("Server hiccup (") + QString::number(m_status) + QStringLiteral(") — try again in a moment.");
    case Kind::rateLimited:
        return QStringLiteral("Too many requests — slow down and try again.");
    case Kind::schemaUnreadable:
        return QStringLiteral("Couldn't read this source's structure — check Sources.");
    case Kind::unknown:
        // The description reaches the user word for word, with a general line in place of an empty
        // one.
        return m_detail.isEmpty() ? QStringLiteral("Something went wrong.") : m_detail;
    case Kind::networkUnavailable:
        return QStringLiteral("Couldn't reach the internet — your other tasks are still here.");
    case Kind::authExpired:
        return QStringLiteral("Connection expired — reconnect in Sources.");
    case Kind::permissionDenied:
        return QStringLiteral("Permission not granted — open Sources to allow access.");
    case Kind::notConfigured:
        return QStringLiteral("Not set up yet — add it in Sources.");
    }
    // The switch has no default, so compilers can warn about a kind that lacks a case; this line
    // serves values outside the enum.
    return QStringLiteral("Something went wrong.");
}

const char* SourceError::what() const noexcept
{
    try {
        // The bytes live in a member because the returned pointer must outlast the call. It stays
        // valid until what() runs again on this object or the object is destroyed.
        m_what = userMessage().toUtf8();
    } catch (...) {
        // Building the text may allocate and throw, which would end the program in a noexcept
        // function.
        return "source error";
    }
    return m_what.constData();
}

TransportError::TransportError(int networkErrorCode, QString description)
    : m_code(networkErrorCode)
    , m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

bool TransportError::isOffline() const
{
    switch (static_cast<QNetworkReply::NetworkError>(m_code)) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        // Codes outside the list, such as a failed TLS handshake, make classify() return unknown
        // with the transport's own description.
        return false;
    }
}

QString describeException(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return e.userMessage();
    } catch (const TransportError& e) {
        // The handlers for the two own types must stand before std::exception, their base, or it
        // would catch them first.
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

} // namespace velled
