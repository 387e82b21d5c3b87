#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace velled {

// Why a source failed to deliver, with one short line for the user. A value (kept in
// results and failure rows) and the exception sources throw.
class SourceError : public std::exception {
public:
    enum class Kind {
        serverError,
        rateLimited,
        schemaUnreadable,
        unknown,
        networkUnavailable,
        authExpired,
        permissionDenied,
        notConfigured,
    };

    static SourceError serverError(int statusCode);
    static SourceError rateLimited(std::optional<int> retryAfterSeconds = std::nullopt);
    static SourceError schemaUnreadable(const QString& reason);
    static SourceError unknown(const QString& description);
    static SourceError networkUnavailable();
    static SourceError authExpired();
    static SourceError permissionDenied();
    static SourceError notConfigured();

    // Any error to a SourceError: a SourceError stays itself, an offline-type transport
    // failure becomes networkUnavailable, everything else unknown with its description.
    static SourceError classify(std::exception_ptr error);

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_status; }
    std::optional<int> retryAfterSeconds() const { return m_retryAfter; }
    // The reason of schemaUnreadable, the description of unknown.
    const QString& detail() const { return m_detail; }

    QString userMessage() const;
    const char* what() const noexcept override;

    bool operator==(const SourceError& other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status && m_retryAfter == other.m_retryAfter
            && m_detail == other.m_detail;
    }

private:
    explicit SourceError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    int m_status = 0;
    std::optional<int> m_retryAfter;
    QString m_detail;
    mutable QByteArray m_what;
};

// A failure of the network transport itself (no HTTP answer). `networkErrorCode` is a
// QNetworkReply::NetworkError value.
class TransportError : public std::exception {
public:
    TransportError(int networkErrorCode, QString description);
    int networkErrorCode() const { return m_code; }
    const QString& description() const { return m_description; }
    // The machine is offline, the host cannot be found or reached, or the request timed out.
    bool isOffline() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    int m_code;
    QString m_description;
    QByteArray m_utf8;
};

// The description of any exception, for logs and notices.
QString describeException(std::exception_ptr error);

} // namespace velled
