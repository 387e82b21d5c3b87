/*
 * Gives Trello tests a ready world of fake server, stores and clock, plus helpers that turn
 * coroutines into plain calls. A test changes the server or token, builds a client or source on
 * the world's endpoint, and passes the returned task to one of the two static helpers, depending
 * on whether it should succeed.
 */
#pragma once

#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "sources/trello/TrelloClient.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeTrelloServer.h"
#include "support/TempDir.h"

namespace velled::test {

// The fake Trello server with one board ("Launch": To do, Doing, Done) and a connected
// token store whose secrets live in a temporary folder.
struct TrelloWorld {
    FakeTrelloServer server;
    TempDir secretsDir;
    // The member order matters: the folder must exist before its path is used here, and the clock,
    // defaults, feedback and secrets before the token store that refers to them.
    LocalSecretStore secrets{nullptr, secretsDir.path()};
    MemoryDefaults defaults;
    FakeClock clock;
    WriteFeedbackStore feedback{clock};
    TrelloTokenStore tokens{secrets, defaults, feedback};

    TrelloWorld()
    {
        server.addBoard(QStringLiteral("b1"), QStringLiteral("Launch"));
        server.addList(QStringLiteral("todo"), QStringLiteral("b1"), QStringLiteral("To do"), 1);
        server.addList(QStringLiteral("doing"), QStringLiteral("b1"), QStringLiteral("Doing"), 2);
        server.addList(QStringLiteral("done"), QStringLiteral("b1"), QStringLiteral("Done"), 3);
        tokens.setToken(FakeTrelloServer::token);
    }

    TrelloClient client(const QString& token = FakeTrelloServer::token)
    {
        return TrelloClient(token, server.endpoint(), &tokens);
    }

    template <typename T>
    static auto run(QCoro::Task<T> task)
    {
        return valueOrThrow<T>(awaitTask(std::move(task)));
    }
    // Success is an error here. An exception of another type is not caught and reaches the test as
    // it is.
    template <typename T>
    static TrelloError failure(QCoro::Task<T> task)
    {
        auto awaited = awaitTask(std::move(task));
        if (awaited)
            throw std::runtime_error("expected a failure");
        try {
            std::rethrow_exception(awaited.error());
        } catch (const TrelloError& e) {
            return e;
        }
    }
    QString notice() const { return feedback.lastError().value_or(QString()); }
};

} // namespace velled::test
