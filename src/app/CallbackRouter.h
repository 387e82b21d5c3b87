#pragma once

#include "platform/OAuthCallback.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace velled {

// Longest callback URL we look at; a real one is well under a kilobyte.
inline constexpr qsizetype kMaxCallbackUrlBytes = 8192;

// The shell's checks on a URL that arrived on the "velled" scheme, before any connect
// flow sees it.
struct CallbackCheck {
    enum class Verdict {
        accepted,      // a flow address with a usable query: offered to the flows
        notForAnyFlow, // our scheme, but neither flow's address
        refused,       // unusable or hostile; nothing is offered
    };

    Verdict verdict = Verdict::refused;
    // Set once the text parsed as a URL of our scheme (it is then logged as received).
    QUrl url;
    // Why it was refused, for the log; never holds any part of the URL.
    QString reason;
};

CallbackCheck checkCallbackUrl(const QByteArray& raw);

struct CallbackRouteResult {
    enum class Route { refused, notForAnyFlow, notion, trello };

    Route route = Route::refused;
    OAuthCallbackOutcome outcome;
    // Whether the application should come forward (every URL of our scheme does).
    bool activate = false;
};

// Checks the URL, then offers it to the Notion flow and, only when that answers
// "not for this flow", to the Trello flow, logging each outcome. A flow that is absent
// answers "not for this flow". The flows must outlive the returned task.
QCoro::Task<CallbackRouteResult> routeCallback(QByteArray raw, OAuthCallbackHandler* notion,
                                               OAuthCallbackHandler* trello);

} // namespace velled
