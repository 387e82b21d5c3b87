#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace velled {

class Defaults;
class SourceSettings;

// One writer of the sources' settings, under its own name: the tour's run of a source, a
// Settings wizard's run, a Settings pane action, a check of the program's own. The stores
// take one with every change they save, so nothing writes them without saying who it is.
// Taken when a request or dialog starts, it also tells whether the answer still counts: a
// run put back or ended writes nothing more. A default-made one is nobody and writes nothing.
class SourceRun {
public:
    SourceRun() = default;

    // Begun and not ended: what it writes is taken.
    bool isCurrent() const;
    QString name() const;
    // Done when this run ends while the context lives; at once when it has ended already.
    void whenEnded(QObject* context, std::function<void()> action) const;

    bool operator==(const SourceRun& other) const { return m_state == other.m_state; }

private:
    friend class SourceSettings;
    struct State;
    explicit SourceRun(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

// The one owner of the sources' stored settings for the program's life. The stores read
// through it and tell it what each change means: a value set, an item put or taken (the
// databases, pages, boards and reminders lists are items of their keys). Every write comes
// from a writer and is recorded against it, value by value and item by item, also one that
// stores what is there already. So a run put back gives back exactly what it wrote and
// nobody wrote after it, and leaving a pick step takes back only the items that run saved
// and no other writer saved after it: an item two writers saved stays while either keeps it.
//
// Before each write or put-back a key is read as the file holds it at that moment: a change
// made outside the program (the file edited by hand) counts as another writer's, is logged
// once and told to the stores, and is never written over.
//
// The writes that a run may still take back are kept on disk beside the settings file
// ("SourceRuns.json"), written before the change they describe. Runs a program that ended
// left open (killed, a power cut) are put back when the next one builds its owner.
//
// While the settings file could not be read since the start, the runs write over the
// program's defaults: their record is kept in the state folder instead, so that the one
// beside the file, which waits for the file to be put back, is never written over. At the
// next start its runs go back too, after those of the record beside the file; once the file
// reads again the two are one record beside it.
class SourceSettings final : public QObject {
    Q_OBJECT

public:
    static inline const QString recordName = QStringLiteral("SourceRuns.json");
    // Where the record of runs written over the defaults of the settings file at `file` is
    // kept: the program's state folder, under a name of that file's own.
    static QString unreadRecordPathFor(const QString& file);

    // What cannot be read in the record of an earlier run goes to `reportDamage` (a short
    // public text).
    explicit SourceSettings(Defaults& defaults, std::function<void(const QString&)> reportDamage = {},
                            QObject* parent = nullptr);
    // Runs still open end here, what they wrote kept.
    ~SourceSettings() override;

    const Defaults& defaults() const { return m_defaults; }

    // A run that may be put back: the tour's or a Settings wizard's over one source.
    SourceRun beginRun(const QString& name);
    // A writer whose writes are never put back: a Settings pane action, a check of the
    // program's own.
    SourceRun writer(const QString& name);

    // `store` reads `keys` again (`reload`) whenever someone else changed one of them.
    void follow(QObject* store, const QStringList& keys, std::function<void()> reload);

    // Reads the keys as the file holds them now; a change made outside the program's
    // writers is taken in as another writer's and told to the stores.
    void look(const QStringList& keys);
    // While `holder` lives (an open Settings pane), the settings file is watched: a change
    // made outside the program is taken in (look) once the file has been saved, without
    // waiting for the next write; one made while nothing watched, at once.
    void watchFileFor(QObject* holder);

    // Sets `value` (an invalid one removes the key) as `run`'s; nothing when the run is
    // over or not this owner's. `origin`, the store writing, is not told to read it again.
    bool write(const SourceRun& run, const QString& key, const QVariant& value, const QObject* origin = nullptr);
    // One item of a key of items: `value` stored under `item` (for strings, any value puts
    // the string), or the item taken out; takeAll takes every item the key holds now.
    bool put(const SourceRun& run, const QString& key, const QString& item, const QJsonValue& value,
             const QObject* origin = nullptr);
    bool take(const SourceRun& run, const QString& key, const QString& item, const QObject* origin = nullptr);
    bool takeAll(const SourceRun& run, const QString& key, const QObject* origin = nullptr);

    // Every value the run wrote that nobody wrote after it goes back to what it was
    // before the run wrote it, and the run ends.
    void putBack(const SourceRun& run);
    // A pick step left: the items of `takeOut` stored now and not ticked are taken out as
    // the run's (a put-back brings them back); then the items of `key` the run saved, that
    // nobody saved after it, and that `ticked` does not hold go back to what they were
    // before the run saved them (one the run took out stays out).
    void keepOnlyTicked(const SourceRun& run, const QString& key, const QSet<QString>& ticked,
                        const QSet<QString>& takeOut = {});
    // What the plain key held before the run's first write of it that still counts; none
    // when the run wrote none.
    std::optional<QVariant> valueBefore(const SourceRun& run, const QString& key) const;
    // The run ends: what it wrote stays, and whatever it would write later is dropped.
    void end(const SourceRun& run);
    // Whether what the run wrote stays should the program die before the run ends (a source
    // the tour finished and moved on from), or goes back at the next start (the default).
    void keepIfKilled(const SourceRun& run, bool keep);

signals:
    // The keys changed: by a put-back, a pick step left or a change made outside (`origin`
    // null), or by the store `origin`. Every other store over them reads them again.
    void changed(const QStringList& keys, const QObject* origin);

private:
    // One write of one value (a key, or one item of a key), and the value before it.
    struct Write {
        std::shared_ptr<SourceRun::State> run; // null: a change made outside the program
        QVariant before;
    };
    // The writes of one value that some run may still take back, oldest first, and the
    // value after the last of them.
    struct Value {
        QList<Write> writes;
        QVariant known;
    };
    struct Key {
        QHash<QString, Value> values;
        // The stored value when the history began, kept so that the key put back to the
        // same content is the same bytes.
        QVariant original;
    };
    // A record of runs an earlier program left open, as read.
    struct LeftOpen {
        QList<std::shared_ptr<SourceRun::State>> runs;
        QHash<QString, Key> keys;
        // Each key's value as the record last said it was stored.
        QHash<QString, QVariant> last;
    };

    bool owns(const SourceRun& run) const;
    SourceRun begin(const QString& name, bool revocable);
    QHash<QString, QVariant> split(const QString& key, const QVariant& stored) const;
    QVariant joined(const QString& key, const QHash<QString, QVariant>& values) const;
    bool sameStored(const QString& key, const QVariant& a, const QVariant& b) const;
    // Reads the file again and takes in what changed outside in the keys (and in every key
    // a store shows or a run wrote); the keys that did.
    QStringList noticeOutsideChanges(const QStringList& keys, bool readAgain = true);
    bool noticeOutsideChange(const QString& key);
    // Records `run`'s write of the values of `key` named in `after` (an invalid value: the
    // item taken) and stores the key as it then stands.
    bool record(const SourceRun& run, const QString& key, const QHash<QString, QVariant>& after, bool whole,
                const QObject* origin);
    // Takes the run's writes out of the value's history; the value it goes back to when the
    // run wrote it last.
    std::optional<QVariant> takeBack(Value& value, const SourceRun::State* run);
    // Takes the run's writes back from the values of `key` that `leaves` names and stores
    // the key as they leave it; whether that changed the key.
    bool giveBack(const QString& key, const SourceRun::State* run, const std::function<bool(const QString&, const Value&)>& leaves);
    // Writes the key to the settings file.
    void store(const QString& key, const QVariant& value);
    // The record keeps what it last said of the key until the key's put-back is on disk.
    void linger(const QString& key);
    void dropSettledLingering();
    // Writes nobody can take back any more are forgotten, oldest first.
    void settle();
    void finish(SourceRun::State& run);

    // The record on disk of what open runs wrote.
    void saveRecord();
    QByteArray recordOf(const QHash<QString, QJsonObject>& lingering, const QHash<QString, QJsonObject>& lingeringRuns);
    void putBackRunsLeftOpen();
    // The record at `path`, or none (absent; or damaged: kept aside and told, and
    // `blocked` where it cannot be).
    std::optional<LeftOpen> readRecord(const QString& path, bool& blocked, QByteArray& onDisk);
    // The keys whose writes the file holds: of the others (given up for the file's value),
    // nothing is put back.
    QHash<QString, Key> landed(QHash<QString, Key> keys, const QHash<QString, QVariant>& last) const;
    // `later`'s writes continue the histories of `into`.
    void continueWith(QHash<QString, Key>& into, QHash<QString, Key> later) const;
    // Puts back the runs of `runs` (their writes in `keys`, followed by those of the runs
    // still open), in order.
    void putBackLeftOpen(QHash<QString, Key> keys, const QList<std::shared_ptr<SourceRun::State>>& runs);
    // The file reads again after it could not be read since the start.
    void whenReadable();
    // The values seen over the defaults are the file's now, taken in silently; the keys
    // whose value that changed.
    QStringList seeReadable();

    Defaults& m_defaults;
    std::function<void(const QString&)> m_reportDamage;
    QHash<QString, Key> m_keys;
    // Each followed or written key as last read or written.
    QHash<QString, QVariant> m_seen;
    quint64 m_nextRun = 1;
    QString m_recordPath;
    QString m_unreadRecordPath;
    // The record as last made ("" for no record).
    QByteArray m_recordBytes;
    // What was last handed to the writer for each of the two ("" for none).
    QByteArray m_recordOnDisk;
    QByteArray m_unreadRecordOnDisk;
    // What the writer says of the record's writes.
    struct RecordWrites {
        QMutex mutex;
        QString error;
        QAtomicInt failed;
    };
    std::shared_ptr<RecordWrites> m_record;
    // A record that could not be kept aside is never written over.
    bool m_recordBlocked = false;
    bool m_unreadRecordBlocked = false;
    // The record of runs left open waits for the file to be read.
    bool m_leftOpenUnread = false;
    // The file could not be read since the start: what the runs write is over the defaults.
    bool m_overDefaults = false;
    // Entries of the record kept until the put-backs of their keys are on disk, and the
    // runs they name.
    QHash<QString, QJsonObject> m_lingering;
    QHash<QString, QJsonObject> m_lingeringRuns;
    // Values were seen while the file could not be read: the program's defaults.
    bool m_seenUnread = false;
    // Changes of the defaults this owner makes or reads itself are not news to it.
    int m_quiet = 0;
};

} // namespace velled
