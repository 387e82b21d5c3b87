#pragma once

#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionClient.h"
#include "sources/notion/NotionTokenStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeNotionServer.h"
#include "support/TempDir.h"

#include <QJsonArray>

namespace velled::test {

// A connected Notion against the local fake server: the token store (secrets in a
// temporary folder), the notice line and the gateway.
struct NotionWorld {
    FakeNotionServer server;
    FakeClock clock;
    MemoryDefaults defaults;
    TempDir secretsDir;
    NotionTokenStore tokens{defaults, LocalSecretStore(nullptr, secretsDir.path())};
    WriteFeedbackStore feedback{clock};
    NotionApi api{tokens, clock, &feedback, server.apiBase()};

    NotionWorld() { tokens.setToken(server.token); }

    std::unique_ptr<NotionClient> client() const { return api.client(); }

    // Runs the task to its end; its exception is rethrown.
    template <typename T>
    static auto run(QCoro::Task<T> task)
    {
        return valueOrThrow<T>(awaitTask(std::move(task)));
    }
    // The NotionError the task ended with; a test failure when it succeeded.
    template <typename T>
    static NotionError failure(QCoro::Task<T> task)
    {
        auto result = awaitTask(std::move(task));
        if (result)
            throw std::runtime_error("expected a NotionError");
        try {
            std::rethrow_exception(result.error());
        } catch (const NotionError& error) {
            return error;
        }
    }
    // Lets queued calls (the 401 follow-up) run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// The plain texts of a request's rich-text array, piece by piece.
inline QStringList contents(const QJsonArray& richText)
{
    QStringList pieces;
    for (const QJsonValue& item : richText)
        pieces << item.toObject().value(QStringLiteral("text")).toObject().value(QStringLiteral("content")).toString();
    return pieces;
}

} // namespace velled::test
