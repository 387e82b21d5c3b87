#pragma once

#include "onboarding/OnboardingFlow.h"
#include "sources/SourceSettings.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velled {

struct OnboardingServices;

// The sources one wizard run sets up, each one transaction: a run of its own over the
// sources' settings, begun when the wizard run first reaches the source. Finishing it (the
// Continue of its last step) keeps what the run saved; putting it back gives back exactly
// what that run wrote and nobody changed after it, and the wizard run lets go of the source
// (a later visit is another run). What another writer saved meanwhile stays.
class SourceTransactions {
public:
    using SourceKind = OnboardingSourceKind;

    // `writer` names the wizard run (the tour, a Settings wizard).
    SourceTransactions(SourceSettings& settings, QString writer);
    // Every run still held ends: nothing it would write later counts.
    ~SourceTransactions();
    // Over the sources' settings of the services; nothing without them.
    static std::unique_ptr<SourceTransactions> of(const OnboardingServices& services, const QString& writer);

    static const QList<SourceKind>& allSources();
    // The keys a source's stores own.
    static QStringList keysOf(SourceKind source);

    // The wizard run reached one of the source's steps: the first time, the source's run begins.
    void open(SourceKind source);
    // Finished (the Continue of its last step): what the run saved for it stays, unless the
    // source is left again from one of its steps.
    void finish(SourceKind source);
    // The source whose step is shown, if any. Should the program die, a source finished and
    // not shown keeps what its run saved; the others go back at the next start, as a quit
    // puts them back.
    void show(std::optional<SourceKind> shown);
    // Left any other way: what the source's run wrote goes back, and the run ends. False when
    // no run held the source.
    bool putBack(SourceKind source);
    bool holds(SourceKind source) const { return m_held.contains(int(source.kind)); }
    bool isFinished(SourceKind source) const;
    QList<SourceKind> held() const;

    // A pick step as the user leaves it (its Continue): the items it shows, those it showed
    // ticked on any visit of this run, and those ticked now.
    struct PickStepLeft {
        QSet<QString> shown;
        QSet<QString> shownTicked;
        QSet<QString> ticked;
    };
    // Among the items shown, what stays stored is what the user left ticked: an item the
    // step showed ticked and the user unticked is taken out under the source's run (a
    // put-back brings it back), as is every unticked one where the run switched on a source
    // the user had switched off; an item the run saved and no longer ticked goes back to how
    // it was before the run saved it. Items not shown stay as they are; what another writer
    // saved after the run stays.
    void leavePickStep(SourceKind source, const PickStepLeft& step);

    // The source's run as it stands now, for a save or a request or dialog started for it:
    // its answer is taken only while this run lasts. None while the source is not held.
    SourceRun run(SourceKind source) const;
    // The wizard run is over: every run ends, finished or not. Answers still out are dropped.
    void end();

private:
    struct Held {
        SourceRun run;
        bool finished = false;
    };
    // Tells the owner which runs a kill keeps.
    void markKept();

    // The flow may outlive the program's settings (a window freed on a later turn).
    QPointer<SourceSettings> m_settings;
    QString m_writer;
    QHash<int, Held> m_held;
    std::optional<SourceKind> m_shown;
    bool m_ended = false;
};

} // namespace velled
