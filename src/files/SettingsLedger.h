#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace velled {

// How a key of items holds them: the members of a JSON object, each under its id, or the
// strings of a JSON array.
enum class ItemsForm { members, strings };

// The settings file's ledger: what was set here and is not on disk yet, and who wins. A
// plain class: the disk, the writer and the clock reach it as events, and what it decides
// (what to write, keep, tell, which keys changed) is taken from it. The rule:
//
// - Acts count in the order they were made. A change made here takes as its base what the
//   disk held for the key when last read; the disk is read before every change, so a
//   change comes after every edit that reached the disk before it, whatever was under way.
// - A change waits until the disk holds it. A read that shows its base leaves it to be
//   written; one that shows its value settles it; one that shows any other value means the
//   key was changed on disk since (a later act): the disk's value stays, logged. On keys of
//   items the two sides are merged item by item: only an item both changed keeps the disk's.
// - A save on its way to the disk is this program's own act, never someone else's change:
//   a change made meanwhile takes the save's value as its base once the writer says it
//   wrote it (the same value written by someone else first is their act). The writer
//   writes nothing but what the save carries, so a key seen moved to anything else since
//   the last read was moved by hand, after every change made before: that edit wins, and
//   the save writes none of it.
// - A change made over the defaults of a file that could not be read (its base unknown)
//   gives way to any value the file holds once it reads, and the user is told.
// - What cannot land is kept for the next start, and a key counts as settled only once the
//   copy kept matches what waits; the next start lands it unless the file changed the key.
// - A save the file cannot take as it stands is told once as such, never promised, and
//   tried again only when the file or the changes change.
class SettingsLedger {
public:
    // A key's value as the file writes it; none where the key is absent.
    using Text = std::optional<QByteArray>;
    using Values = QMap<QString, QVariant>;

    struct Change {
        std::optional<QVariant> value; // none: the key removed
        // What the disk held for the key when the change was made; unknown while the file
        // has never been read.
        Text base;
        bool baseKnown = true;
        quint64 serial = 0;
    };
    using Changes = QMap<QString, Change>;

    // What becomes of a change over what the disk holds for its key.
    struct Verdict {
        enum class Kind {
            stands,    // to be written: `value`, the change's own or merged with the disk's items
            inFile,    // the disk holds it already
            overtaken, // the disk changed the key since: its value stays
        };
        Kind kind = Kind::stands;
        std::optional<QVariant> value;
        // Items both sides changed: the disk's values stay.
        QStringList givenUp;
    };
    static Verdict judge(const Change& change, const Text& onDisk, std::optional<ItemsForm> form);

    // A save for the writer to make.
    struct Save {
        Changes changes;
        QHash<QString, ItemsForm> forms;
        // What is kept for the next start now, where it is kept.
        bool keptCopy = false;
        QByteArray keptBytes;
    };

    // What the writer did.
    struct SaveResult {
        // Each change it judged against the file under its lock; those that stand were
        // written when `failure` is empty.
        QMap<QString, Verdict> verdicts;
        // The file exists and could not be read.
        QString unreadableWhy;
        // Empty where the save landed; `why` empty where it was said already.
        QString failure;
        QString why;
        // The file as it stands cannot take the changes; the hash of its bytes.
        QByteArray refusedOver;
        // The changes sent are kept for the next start (or the copy was not needed).
        bool kept = false;
        QString keptError;
        // What is kept for the next start once the save ended.
        bool keptCopy = false;
        QByteArray keptBytes;
    };

    enum class Retry { none, onSchedule, whenTheFileChanges };

    struct Said {
        bool error = false;
        QString log;
        // For the user's notice; empty for none.
        QString report;
    };
    // What was decided since it was last taken.
    struct Decisions {
        QStringList changed;
        QList<Said> said;
        // A save should be handed to the writer soon.
        bool save = false;
        // A save failed: it is tried again on the retry's schedule.
        bool failed = false;
        // Changes of the save on its way that the disk overtook since: the writer writes
        // none of them.
        QList<quint64> withdrawn;
    };

    // `fileName` names the file in what is said ("Velled.conf").
    explicit SettingsLedger(QString fileName);

    void setItemsForm(const QString& key, ItemsForm form);

    // ---- events ----

    // Whether the disk is known to hold these bytes, so that a read of them is no news.
    bool knows(const std::optional<QByteArray>& bytes) const;
    // The disk read now: its bytes (none: no file) and the values they give.
    void read(const std::optional<QByteArray>& bytes, const Values& values);
    // The file exists and cannot be read.
    void unreadable(const QString& why);
    // A set (or, with none, a removal) made now, after the disk was read; `shown`: what the
    // key held for the program when the value was made (before that read).
    void set(const QString& key, std::optional<QVariant> value, const std::optional<QVariant>& shown);
    // The save to hand to the writer now; none when nothing is to be written or kept (or
    // one is under way). `force`: also a save the file refused and that nothing changed since.
    std::optional<Save> handOver(bool force = false);
    // The writer's answer to the save handed over; `nowMs` from a monotonic clock.
    void saved(const SaveResult& result, qint64 nowMs);
    // The copy the last run kept of what it could not save, found at this start.
    void keptAtStart(const QByteArray& content);
    // That copy could not be read: `keys` those that could be made out in it.
    void keptAtStartDamaged(const QString& copyName, const QString& why, const QStringList& keys, const QString& setAsideAs);
    // The program quits: what could not land is said.
    void quit();

    // ---- what it holds ----

    std::optional<QVariant> value(const QString& key) const;
    Values values() const;
    bool isUnreadable() const { return m_unreadable; }
    // The disk as last read: its bytes (none: no file) and values.
    const std::optional<QByteArray>& diskBytes() const { return m_bytes; }
    const Values& disk() const { return m_disk; }
    bool readOnce() const { return m_readOnce; }
    bool saving() const { return m_saving; }
    bool unsettled(const QString& key) const;
    // Every change up to `serial` is on disk or kept, and the copy kept holds nothing dropped.
    bool settledUpTo(quint64 serial) const;
    bool allSettled() const { return settledUpTo(m_lastSerial); }
    quint64 lastSerial() const { return m_lastSerial; }
    const Changes& pending() const { return m_pending; }
    Retry retry() const;

    Decisions take();

    // ---- the copy kept for the next start ----
    static QByteArray keptBytesOf(const Changes& changes, const QByteArray& refusedOver = {},
                                  const QString& refusedWhy = {});
    struct Kept {
        Changes changes;
        QByteArray refusedOver;
        QString refusedWhy;
    };
    // Why the content is no copy of ours; the keys that could be made out in it go to `keys`.
    static std::optional<Kept> keptFrom(const QByteArray& content, QString* why, QStringList* keys);
    static QByteArray fingerprint(const std::optional<QByteArray>& bytes);

private:
    // Judges the pending changes (of `only` the keys) against the disk as last read; `before`
    // what the keys showed before, to tell the keys that changed.
    // `previous`: the disk as read before, where this is a new read of it.
    void judgePending(const QHash<QString, Text>& before, const std::optional<QSet<QString>>& only,
                      const Values* previous);
    // A change made while `written` was on its way to the disk, now that it landed: its base
    // takes what the save wrote (on a key of items, the items it wrote).
    static void rebase(Change& later, const Change& written, const QStringList& givenUp, std::optional<ItemsForm> form);
    // The items the disk shows as `sent` carries them, taken for its write: `base` with them
    // where it held what `sent` was made over, and the disk with them as `sent` found them.
    struct OwnWrite {
        Text base;
        Text disk;
    };
    static OwnWrite overOwnWrite(const Text& base, const Change& sent, const Text& onDisk, ItemsForm form);
    // `base` with the items a click changed in what was shown as the disk holds them now.
    static Text clickedOverDisk(const Text& base, const std::optional<QVariant>& shown,
                                const std::optional<QVariant>& clicked, const Text& onDisk, ItemsForm form);
    // `base` with the items the disk holds as `value` has them taken from the disk, but for
    // those the save on its way (`sent`) changes.
    static Text absorb(const Text& base, const std::optional<QVariant>& value, const Text& onDisk,
                       const std::optional<Change>& sent, ItemsForm form);
    // What moved on disk from `was` to `onDisk` by a hand while the save `sent` was on its
    // way (none where the writer may have moved it): on a key of items, the items moved, and
    // whether the save changes any of them.
    struct HandMoved {
        bool overSave = false;
        QStringList items;
    };
    static std::optional<HandMoved> handMoved(const Change& sent, const Text& was, const Text& onDisk,
                                              std::optional<ItemsForm> form);
    // `change` with the `moved` items as the disk holds them, in its value and its base; those
    // it had changed itself are told. False where its value changed.
    bool takeMovedItems(const QString& key, Change& change, const QStringList& moved, const Text& onDisk, ItemsForm form);
    // The disk shows what the save `sent` writes (on a key of items, one item it changes):
    // taken for its own write, the writer has been.
    static bool showsWritten(const Change& sent, const Text& onDisk, std::optional<ItemsForm> form);
    // What `verdict` gives up is something the save `sent` writes.
    static bool givesUpSaved(const Change& sent, const Verdict& verdict, std::optional<ItemsForm> form);
    void failed(const QString& kind, const QString& why, qint64 nowMs);
    void landed();
    void tell(const QString& kind, const QString& log, const QString& report);
    void say(bool error, const QString& log, const QString& report = {});
    void tellSetMeanwhile(const QStringList& keys);
    void tellGivenUp(const QString& key, const QStringList& items);
    void noteChanged(const QString& key);
    std::optional<ItemsForm> formOf(const QString& key) const;
    bool keptStale() const;
    std::optional<QVariant> shown(const QString& key, const Change& change) const;

    const QString m_name;
    QHash<QString, ItemsForm> m_forms;

    // The disk as last read.
    Values m_disk;
    std::optional<QByteArray> m_bytes;
    bool m_readOnce = false;
    bool m_unreadable = false;
    // Something was read before: false while the file has never been read.
    bool m_diskKnown = true;

    Changes m_pending;
    quint64 m_lastSerial = 0;
    // The pending changes up to this one are kept for the next start.
    quint64 m_keptUpTo = 0;
    // What the copy kept for the next start holds: each key's serial.
    QHash<QString, quint64> m_keptSerials;
    bool m_keptCopy = false;
    QByteArray m_keptBytes;
    QString m_keptError;

    // The save on the writer.
    bool m_saving = false;
    Changes m_inFlight;
    // Changes of the save on the writer it is not to write.
    QSet<quint64> m_withdrawn;

    // Failures.
    QSet<QString> m_told;
    bool m_failing = false;
    QString m_lastFailure;
    QString m_lastWhy;
    std::optional<qint64> m_lockedOutSince;
    // A refused save: the file's bytes it was refused over and the last change it held.
    QByteArray m_refusedOver;
    quint64 m_refusedAt = 0;
    quint64 m_handedAt = 0;

    Decisions m_out;
};

} // namespace velled
