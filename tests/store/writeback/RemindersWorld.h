#pragma once

#include "sources/reminders/VdirRemindersSource.h"
#include "store/writeback/RemindersWriteBack.h"
#include "store/writeback/WriteBackFakes.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/VdirFixture.h"

#include <gtest/gtest.h>

namespace velled::test {

// A reminders folder with one list, the real source and store behind the write-back,
// and the fake session store receiving what it hands back.
struct RemindersWorld {
    WriteBackWorld w;
    VdirFixture vdir;
    VdirRemindersConfig config{w.settings};
    RemindersStore store{vdir.path()};
    VdirRemindersSource source{store, config, w.clock};
    RemindersWriteBack reminders{source, w.dispatch.results()};
    LogCapture logs;

    RemindersWorld() { vdir.list(QStringLiteral("home"), QStringLiteral("Home")); }

    static void run(QCoro::Task<void> write) { ASSERT_TRUE(awaitTask(std::move(write)).has_value()); }
    QStringList lines() const { return logs.messages(QStringLiteral("reminders")); }
    void revokeAccess() { store.setFolder({}); }
};

} // namespace velled::test
