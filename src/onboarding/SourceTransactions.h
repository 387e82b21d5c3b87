#pragma once

#include "onboarding/OnboardingFlow.h"
#include "onboarding/SourceRun.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velled {

class Defaults;
class NotionPagesSources;
class NotionTodoSources;
class ObsidianModeConfig;
class ObsidianVaultStore;
class TrelloBoardSources;
class VdirRemindersConfig;
struct OnboardingServices;

// The stored settings of the sources a wizard run sets up. Each source is one
// transaction over every user-defaults key its stores own: the keys as they stood when
// the run first reached the source (absent ones included) are held until the run puts
// the source back, which writes each of them back exactly and has the stores read them
// again. Whatever step saved, and however, is covered: nothing is recorded per save.
class SourceTransactions {
public:
    using SourceKind = OnboardingSourceKind;
    // Keys and their values as the user defaults hold them; an invalid value is a key
    // that is absent.
    using Values = QHash<QString, QVariant>;

    struct Stores {
        NotionTodoSources* notionDatabases = nullptr;
        NotionPagesSources* notionPages = nullptr;
        TrelloBoardSources* trelloBoards = nullptr;
        VdirRemindersConfig* reminders = nullptr;
        ObsidianVaultStore* vault = nullptr;
        ObsidianModeConfig* obsidianMode = nullptr;
    };

    SourceTransactions(Defaults& defaults, Stores stores);
    // Over the stores the wizard's steps use; nothing without the user defaults.
    static std::unique_ptr<SourceTransactions> of(const OnboardingServices& services);

    static const QList<SourceKind>& allSources();
    // The keys a source's stores own.
    static QStringList keysOf(SourceKind source);
    Values read(SourceKind source) const;
    // The keys of every source, as they stand.
    Values readAll() const;

    // The run reached one of the source's steps: the first time, the source's keys as they
    // stand now are what a put-back restores.
    void open(SourceKind source);
    // Finished (the Continue of its last step): what the run saved for it stays, unless the
    // source is left again from one of its steps.
    void finish(SourceKind source);
    // Left any other way: every key back as it was when the run first reached the source,
    // and the run lets go of it (a later visit holds it anew). False when the run did not
    // hold it.
    bool putBack(SourceKind source);
    bool holds(SourceKind source) const { return m_held.contains(int(source.kind)); }
    bool isFinished(SourceKind source) const;
    QList<SourceKind> held() const;

    // Leaving a pick step: the items (databases, pages, boards) this run saved or changed
    // for the source that are not ticked go back to how they were when it reached the source.
    void keepOnlyTicked(SourceKind source, const QSet<QString>& ticked);

    // The source's run as it stands now, for a request or dialog started for it: its
    // answer is taken only while this run holds the source. A put-back ends the run (a
    // later visit is another run), and so does the tour's end.
    SourceRun run(SourceKind source) const { return SourceRun(m_ledger, int(source.kind)); }
    // The tour is over: every run ends, finished or not. Answers still out are dropped.
    void end();

    // The user changed settings outside the run, from `before` to `after` (the keys of
    // `readAll`): a put-back keeps those changes. The items of a key holding databases,
    // pages or boards count one by one, so the run's own items in the same key still go back.
    void changedOutside(const Values& before, const Values& after);

private:
    struct Held {
        Values before;
        bool finished = false;
    };
    // Writes the values of the source's keys exactly, and has its stores read them.
    void write(SourceKind source, const Values& values);
    void reload(SourceKind source);

    Defaults& m_defaults;
    Stores m_stores;
    QHash<int, Held> m_held;
    std::shared_ptr<SourceRun::Ledger> m_ledger = std::make_shared<SourceRun::Ledger>();
};

} // namespace velled
