#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>

namespace velled::test {

struct Void {};

template <typename T>
using Awaited = std::expected<std::conditional_t<std::is_void_v<T>, Void, T>, std::exception_ptr>;

// Runs the event loop until the task finishes and returns its value or the exception it
// threw. QCoro::waitFor hangs when the task throws, so tests await through this.
// A task still running after the timeout fails the test with a runtime_error.
template <typename T>
Awaited<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    using Value = std::conditional_t<std::is_void_v<T>, Void, T>;
    struct Shared {
        std::optional<std::expected<Value, std::exception_ptr>> result;
        QEventLoop loop;
    };
    auto shared = std::make_shared<Shared>();
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<Shared> s) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                s->result = Value{};
            } else {
                s->result = co_await std::move(inner);
            }
        } catch (...) {
            s->result = std::unexpected(std::current_exception());
        }
        s->loop.quit();
    };
    // Kept alive on the heap so a timed-out coroutine never resumes into a freed frame.
    auto* running = new QCoro::Task<void>(runner(std::move(task), shared));
    if (!shared->result) {
        QTimer::singleShot(timeoutMs, &shared->loop, [s = shared.get()] { s->loop.quit(); });
        shared->loop.exec();
    }
    if (!shared->result)
        return std::unexpected(std::make_exception_ptr(std::runtime_error("task timed out")));
    delete running;
    return std::move(*shared->result);
}

// Rethrows the stored exception, for EXPECT_THROW.
template <typename T>
auto valueOrThrow(Awaited<T>&& awaited)
{
    if (!awaited)
        std::rethrow_exception(awaited.error());
    return std::move(*awaited);
}

} // namespace velled::test
