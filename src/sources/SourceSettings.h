#pragma once

#include <QHash>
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

// The one owner of the sources' stored settings for the program's life. Reads are free;
// every write comes from a run and is recorded against it, key by key, and for a key that
// holds items (databases, pages, boards) item by item. So a run put back gives back exactly
// what it wrote and nobody changed after it, and leaving a pick step takes back only the
// items that run saved itself: whatever another writer saved meanwhile stays. A change made
// behind the owner's back (the file edited by hand) counts as another writer's.
class SourceSettings final : public QObject {
    Q_OBJECT

public:
    explicit SourceSettings(Defaults& defaults, QObject* parent = nullptr);
    ~SourceSettings() override;

    const Defaults& defaults() const { return m_defaults; }

    // A run that may be put back: the tour's or a Settings wizard's over one source.
    SourceRun beginRun(const QString& name);
    // A writer whose writes are never put back: a Settings pane action, a check of the
    // program's own.
    SourceRun writer(const QString& name);

    // `store` reads `keys` again (`reload`) whenever someone else changed one of them.
    void follow(QObject* store, const QStringList& keys, std::function<void()> reload);

    // The key holds items, one JSON member each: they are recorded one by one.
    void holdsItems(const QString& key);
    // Writes `value` (an invalid one removes the key) as `run`'s; nothing when the run is
    // over or not this owner's. `origin`, the store writing, is not told to read it again.
    bool write(const SourceRun& run, const QString& key, const QVariant& value, const QObject* origin = nullptr);

    // Every value the run wrote that nobody changed after it goes back to what it was
    // before the run wrote it, and the run ends.
    void putBack(const SourceRun& run);
    // The items of `key` the run saved, that nobody changed after it, and that `ticked`
    // does not hold go back to what they were before the run saved them; a key the run
    // brought into being and that holds no item now goes too.
    void keepOnlyTicked(const SourceRun& run, const QString& key, const QSet<QString>& ticked);
    // The run ends: what it wrote stays, and whatever it would write later is dropped.
    void end(const SourceRun& run);

signals:
    // The keys changed: by a put-back or a pick step left (`origin` null), or by the store
    // `origin`. Every other store over them reads them again.
    void changed(const QStringList& keys, const QObject* origin);

private:
    // One write of one value (a key, or one item of a key), and the value before it.
    struct Write {
        std::shared_ptr<SourceRun::State> run; // null: a change made behind the owner's back
        QVariant before;
    };
    // The writes of one value nobody can take back yet, oldest first, and the value after
    // the last of them.
    struct Value {
        QList<Write> writes;
        QVariant known;
    };
    struct Key {
        QHash<QString, Value> values;
        // The stored value when the owner first wrote the key, kept so that the key put
        // back to the same content is the same bytes.
        QVariant original;
    };

    bool owns(const SourceRun& run) const;
    SourceRun begin(const QString& name, bool revocable);
    QHash<QString, QVariant> split(const QString& key, const QVariant& stored) const;
    QVariant joined(const QString& key, const QHash<QString, QVariant>& values) const;
    // A change behind the owner's back is recorded as another writer's before anything else.
    void noticeOutsideChanges(const QString& key);
    // Takes the run's writes out of the value's history; the value it goes back to when the
    // run wrote it last.
    std::optional<QVariant> takeBack(Value& value, const SourceRun::State* run);
    // Writes the key as its values now stand, after some went back.
    void store(const QString& key, const QHash<QString, QVariant>& values);
    // Writes nobody can take back any more are forgotten, oldest first.
    void settle();
    void finish(SourceRun::State& run);

    Defaults& m_defaults;
    QSet<QString> m_itemKeys;
    QHash<QString, Key> m_keys;
};

} // namespace velled
