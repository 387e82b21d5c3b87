// Fuzzes what the program makes of a "velled:" link: the command-line pick of the
// argument, the shell's checks, and the query the connect flows read. A link offered to
// a flow is ours, on the callback address, with a state; a refusal never quotes it.
#include "FuzzCheck.h"

#include "app/CallbackRouter.h"
#include "app/CommandLine.h"
#include "platform/OAuthCallback.h"

#include <QUrl>

#include <cstdint>

using namespace velled;
using velled::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));

    // The input as a command line, one argument per NUL-separated piece.
    const QList<QByteArray> arguments = (QByteArrayLiteral("velled") + '\0' + raw).split('\0');
    if (const auto argument = callbackArgument(arguments)) {
        check(arguments.mid(1).contains(*argument), "the link is one of the arguments");
    }

    const CallbackCheck link = checkCallbackUrl(raw);
    static const QStringList reasons{QStringLiteral("too long"), QStringLiteral("not valid UTF-8"),
                                     QStringLiteral("not a URL"), QStringLiteral("wrong scheme"),
                                     QStringLiteral("repeated parameter"), QStringLiteral("missing state")};
    switch (link.verdict) {
    case CallbackCheck::Verdict::refused:
        check(reasons.contains(link.reason), "a refusal gives one of its fixed reasons");
        break;
    case CallbackCheck::Verdict::notForAnyFlow:
        check(link.url.scheme() == u"velled", "a link for no flow is still ours");
        break;
    case CallbackCheck::Verdict::accepted: {
        check(link.url.scheme() == u"velled" && link.url.host() == u"oauth", "an accepted link is ours");
        const QString path = link.url.path(QUrl::FullyEncoded);
        check(path == u"/notion" || path == u"/trello", "an accepted link is on a flow's address");
        check(!queryParameters(link.url).value(QStringLiteral("state")).trimmed().isEmpty(),
              "the flows read the state an accepted link has");
        break;
    }
    }
    queryParameters(QUrl(QString::fromUtf8(raw)));
    return 0;
}
