/*
 * Lets tests run the real store against a temporary folder, a fake clock and in-memory defaults,
 * and look at what it did from outside. A test adjusts the harness, calls make() for a store,
 * drives it, then reads the JSON files back or inspects the recorded rhythm and sound calls.
 * Stores made from one harness share its folder, clock and defaults, so the harness has to outlive
 * them. Failure counts arrive through queued reports, so settle() comes before reading them. The
 * signal log and the list helpers turn emissions and items into values that can be compared.
 */
#pragma once

#include "core/PersistenceHealthMonitor.h"
#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/FileIO.h"
#include "platform/SoundPlayer.h"
#include "store/FolvinStore.h"
#include "store/WorkPhaseRhythm.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace velled::test {

// Records what the store asks of the rhythm.
class FakeRhythm final : public WorkPhaseRhythm {
public:
    // What isOff() answers; a test sets it directly.
    bool off = false;
    QStringList calls;

    bool isOff() const override { return off; }
    // Records "set" with the ISO date, or "set none" when the start is cleared, so both cases show
    // up in the same ordered list.
    void setWorkPhaseStart(std::optional<QDateTime> start) override
    {
        calls.append(start ? QStringLiteral("set %1").arg(start->toString(Qt::ISODate)) : QStringLiteral("set none"));
    }
    void startWorkPhaseIfIdle() override { calls.append(QStringLiteral("startIfIdle")); }
    void restartWorkPhase() override { calls.append(QStringLiteral("restart")); }
};

// Keeps what the real sound player hands to its output.
class RecordingOutput final : public SoundPlayer::Output {
public:
    QStringList played;
    std::function<void(const QString&)> sink;

    // An entry is the name and the volume, for example "bell 0.5". It is stored before the sink
    // runs, so a sink that looks at the list already finds it. The sink is optional, and calling
    // an empty std::function would throw.
    void play(quint32, const QString& name, const QByteArray&, float volume) override
    {
        const QString entry = QStringLiteral("%1 %2").arg(name).arg(volume);
        played.append(entry);
        if (sink)
            sink(entry);
    }
};

// One data folder, clock and set of defaults that outlive the stores built on them, so a
// test can "relaunch" by building another store.
class StoreHarness {
public:
    // The order of these members matters: they are built from top to bottom, and feedback, health
    // and sounds take earlier ones as constructor arguments.
    TempDir dir;
    FakeClock clock;
    MemoryDefaults defaults;
    WriteFeedbackStore feedback{clock};
    PersistenceHealthMonitor health{feedback};
    FakeRhythm rhythm;
    // A plain pointer for looking at the recordings. Ownership passes to the sound player on the
    // next line, so this must be declared before it and is valid as long as the player lives.
    RecordingOutput* sound = new RecordingOutput;
    SoundPlayer sounds{defaults, std::unique_ptr<SoundPlayer::Output>(sound)};
    // Empty unless a test sets it, which has to happen before make() hands it to a store.
    FileWriter writer;

    QString dataDir() const { return dir.path() + QStringLiteral("/Velled"); }
    QString statePath() const { return dataDir() + QStringLiteral("/state.json"); }
    // One file per calendar day: 10 March 2026 gives sessions/2026-03-10.json in the data folder.
    QString dayPath(const QDate& day) const
    {
        return dataDir() + QStringLiteral("/sessions/") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
    }

    std::unique_ptr<FolvinStore> make()
    {
        return std::make_unique<FolvinStore>(FolvinStore::Dependencies{
            .dataDir = dataDir(),
            .clock = clock,
            .defaults = defaults,
            .health = &health,
            .rhythm = &rhythm,
            .sounds = &sounds,
            .pauseSplitThreshold = std::chrono::seconds(1200),
            .writeFile = writer,
        });
    }

    // A file that is missing or can't be opened reads as empty bytes, which state() and day() then
    // turn into an empty object or array. An absent file and an empty one therefore look the same
    // to a test.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject state() const { return QJsonDocument::fromJson(readFile(statePath())).object(); }
    QJsonArray day(const QDate& date) const { return QJsonDocument::fromJson(readFile(dayPath(date))).array(); }
    QDate today() const { return clock.now().date(); }

    // Runs the queued health reports.
    static void settle() { QCoreApplication::processEvents(); }
    // A label without failures counts as 0.
    qint64 failures(const QString& label) const { return health.failureCounts().value(label, 0); }
};

// Records every emission of one signal with its arguments, until it goes away.
template <typename... Args>
struct SignalLog {
    // The receiver context of the connection. It dies with the log, which disconnects the lambda
    // before its plain pointer to the log could dangle.
    QObject context;
    // Decayed types, so arguments passed by reference are stored as values that outlast the
    // emission.
    QList<std::tuple<std::decay_t<Args>...>> calls;
    qsizetype size() const { return calls.size(); }
    void clear() { calls.clear(); }
};

// The caller must keep the returned pointer, because dropping it ends the recording at once. The
// argument types are deduced from the signal, so an overloaded signal has to be cast to one
// signature first.
template <typename Obj, typename... Args>
std::unique_ptr<SignalLog<Args...>> watch(Obj* obj, void (Obj::*signal)(Args...))
{
    auto log = std::make_unique<SignalLog<Args...>>();
    QObject::connect(obj, signal, &log->context, [p = log.get()](Args... args) { p->calls.append(std::make_tuple(args...)); });
    return log;
}

// Keeps order and duplicates, so a comparison checks both.
inline QStringList names(const QList<Folvin>& folvins)
{
    QStringList out;
    for (const Folvin& f : folvins)
        out.append(f.name);
    return out;
}

inline QStringList titles(const QList<VelledItem>& items)
{
    QStringList out;
    for (const VelledItem& i : items)
        out.append(i.title);
    return out;
}

} // namespace velled::test
