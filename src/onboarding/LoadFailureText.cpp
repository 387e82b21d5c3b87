/*
 * Turns a caught exception into one sentence for the user and writes the details to the log.
 * loadFailureText() rethrows the pointer to sort it by type, and for HTTP errors prefers the
 * service's own message, with the status code as the fallback.
 */
#include "onboarding/LoadFailureText.h"

#include "files/Log.h"
#include "sources/notion/NotionClient.h"
#include "sources/trello/TrelloClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velled {

namespace {

// The "message" of a JSON error answer, when it has a readable one.
QString answerMessage(const QString& body)
{
    // A body that isn't a JSON object, or has no text under "message", ends as an empty string
    // without an error. Line breaks and runs of blanks become single spaces before the cut to 300
    // characters.
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    const QString message = document.object().value(QStringLiteral("message")).toString().simplified();
    return message.left(300);
}

// A 502 with an HTML page as its body gives "Notion answered with an error (502)."
QString httpText(const QString& service, int status, const QString& body)
{
    const QString message = answerMessage(body);
    if (!message.isEmpty())
        return message;
    return QStringLiteral("%1 answered with an error (%2).").arg(service).arg(status);
}

} // namespace

// The pointer must hold an exception, as rethrowing a null one is undefined. The two service
// errors are caught before std::exception so that the general case can't take them first.
QString loadFailureText(const std::exception_ptr& error, const QString& what)
{
    try {
        std::rethrow_exception(error);
    } catch (const NotionError& e) {
        log::error(logNotion(), what + QStringLiteral(" failed: ") + e.description());
        switch (e.kind()) {
        case NotionError::Kind::http: return httpText(QStringLiteral("Notion"), e.statusCode(), e.body());
        case NotionError::Kind::decode: return QStringLiteral("Notion's answer could not be read.");
        case NotionError::Kind::network:
            // Without a body the switch is left and the error's description is used.
            if (!e.body().isEmpty())
                return e.body();
            break;
        case NotionError::Kind::invalidId: break;
        }
        return e.description();
    } catch (const TrelloError& e) {
        log::error(logTrello(), what + QStringLiteral(" failed: ") + e.description());
        switch (e.kind()) {
        case TrelloError::Kind::http: return httpText(QStringLiteral("Trello"), e.status(), e.body());
        case TrelloError::Kind::decode: return QStringLiteral("Trello's answer could not be read.");
        case TrelloError::Kind::network:
            if (!e.body().isEmpty())
                return e.body();
            break;
        case TrelloError::Kind::invalidId: break;
        }
        return e.description();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        log::error(logLifecycle(), what + QStringLiteral(" failed: ") + text);
        // Only the user's text is cut; the log has it whole.
        return text.left(200);
    } catch (...) {
    }
    log::error(logLifecycle(), what + QStringLiteral(" failed"));
    return QStringLiteral("The request failed.");
}

} // namespace velled
