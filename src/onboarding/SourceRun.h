#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QObject>

#include <functional>
#include <memory>

namespace velled {

class SettingsEdits;

// A source's run in a wizard run, as a request or dialog started for it sees it. Taken
// when the request starts, it tells whether that run still holds the source when the
// answer comes: the tour puts a source back (or ends) while an answer is out, and the
// answer then belongs to nobody. Outside any run (no transactions) it is always current.
class SourceRun {
public:
    // What the runs of one wizard run share; outlives the wizard run, so an answer that
    // lands after the tour is gone still finds out.
    struct Ledger {
        QHash<int, quint64> generation;
        bool ended = false;
        struct Ending {
            QPointer<QObject> context;
            std::function<void()> action;
        };
        QHash<int, QList<Ending>> endings;
        // The run of `kind` ends (its source put back, or the tour over): what was left to
        // do when it ends is done, once.
        void endRun(int kind);
        void endAll();
    };

    SourceRun() = default;
    SourceRun(std::shared_ptr<Ledger> ledger, int kind);

    bool isCurrent() const;
    // Done when this run ends while the context lives; at once when it has ended already.
    void whenEnded(QObject* context, std::function<void()> action) const;

private:
    std::shared_ptr<Ledger> m_ledger;
    int m_kind = 0;
    quint64 m_generation = 0;
};

// How a save for a source lands: only while the run it was started in is current (taken
// with the request, before the wait), and, when the Settings window makes it, told to the
// tour so that the tour keeps it. Every save of a step or a settings pane goes through one.
class SourceWrite {
public:
    SourceWrite() = default;
    SourceWrite(SourceRun run, const SettingsEdits* edits) : m_run(std::move(run)), m_edits(edits) {}

    bool isCurrent() const { return m_run.isCurrent(); }
    const SourceRun& run() const { return m_run; }
    // Saves, unless the run is over; false when the save was dropped.
    bool operator()(const std::function<void()>& save) const;

private:
    SourceRun m_run;
    const SettingsEdits* m_edits = nullptr;
};

} // namespace velled
