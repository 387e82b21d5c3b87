#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace velled {

namespace ini {
class DamageWatch;
}

// The user-defaults store. Keys are used exactly as the program names them
// ("Velled.Pill.RememberPosition"). The INI backend keeps no types, so read values
// through the typed readers, which accept both typed values and their text form.
class Defaults {
public:
    virtual ~Defaults() = default;

    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    // Saves what was set, where a store keeps it on disk.
    virtual void sync() {}
    // Reads again what a store kept on disk holds now (another program may have changed
    // it); what was set and not saved yet stays over it.
    virtual void reload() {}
    // The file the values are kept in; empty for values kept in memory.
    virtual QString filePath() const { return {}; }
    // The file exists and could not be read when last tried: the values are the program's
    // defaults (and what was set since), not what the user stored, and nothing is written
    // over the file until it can be read.
    virtual bool unreadable() const { return false; }

    std::optional<bool> boolValue(const QString& key) const;
    bool boolValue(const QString& key, bool fallback) const;
    std::optional<qint64> intValue(const QString& key) const;
    qint64 intValue(const QString& key, qint64 fallback) const;
    std::optional<double> doubleValue(const QString& key) const;
    double doubleValue(const QString& key, double fallback) const;
    std::optional<QString> stringValue(const QString& key) const;
    QString stringValue(const QString& key, const QString& fallback) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QByteArray> bytesValue(const QString& key) const;

    // Damage found in what the store reads, a file it cannot read and a save that fails (a
    // short public text each, once for each kind of failure) go to `reporter`; what was
    // found before one was set goes to it at once.
    void setDamageReporter(std::function<void(const QString& report)> reporter);

protected:
    void reportDamage(const QString& report);

private:
    std::function<void(const QString&)> m_damageReporter;
    QStringList m_unreportedDamage;
};

// Defaults kept in an INI file ($XDG_CONFIG_HOME/Velled/Velled.conf in the program), in
// the form QSettings writes, read by a bounded reader of our own (see IniFormat.h). What is
// set is saved on the next turn of the event loop (or at sync()), over the file as it is on
// disk then, under the lock other writers of the file take: only the lines of the keys set
// or removed here change, so a change another program (an editor) made to any other key,
// and every comment and spacing, stays. Setting a key to what it holds saves nothing, and a
// save that would give the file the bytes it has does not write it. Whether the file
// changed is told by its bytes, not by its time or size.
//
// A save never waits long for the lock: one that cannot have it, or fails otherwise (a
// read-only folder, a full disk, a file that cannot be read), keeps what was set, is made
// again on the next change and on a timer until it lands, and is told once for each kind of
// failure (the log, and the damage reporter).
class IniDefaults final : public Defaults {
public:
    explicit IniDefaults(const QString& path);
    ~IniDefaults() override;

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void sync() override;
    void reload() override;
    QString filePath() const override;
    bool unreadable() const override;

private:
    // How long a save waits for the lock (well within a frame), and the one made when the
    // last defaults over the file go (the program quits), which is the last chance.
    static constexpr int kLockWaitMs = 4;
    static constexpr int kLastLockWaitMs = 1000;

    // The file's state, one for each path in the process (as QSettings keeps it), so that
    // two defaults over one file read what either set.
    struct File;
    static std::shared_ptr<File> fileAt(const QString& path);

    // Watches the file before the first read.
    std::unique_ptr<ini::DamageWatch> m_watch;
    std::shared_ptr<File> m_file;
};

// Defaults kept in memory, for tests.
class MemoryDefaults final : public Defaults {
public:
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;

    QStringList keys() const { return m_values.keys(); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace velled
