#pragma once

#include "files/Defaults.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/SetUpWriter.h"
#include "support/VdirFixture.h"

namespace velled::test {

// A reminders folder, its store and the source over it, at a fixed moment.
struct RemindersSourceWorld {
    explicit RemindersSourceWorld(const QDateTime& now)
        : clock(now)
    {
    }

    VdirFixture vdir;
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    VdirRemindersConfig config{settings};
    FakeClock clock;
    RemindersStore store{vdir.path()};
    VdirRemindersSource source{store, config, clock};

    template <typename T>
    auto run(QCoro::Task<T> task)
    {
        return valueOrThrow<T>(awaitTask(std::move(task)));
    }
};

} // namespace velled::test
