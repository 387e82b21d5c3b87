#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "files/SettingsLedger.h"

#include <functional>
#include <memory>
#include <optional>

namespace velled {

namespace ini {
class DamageWatch;
}

// What the settings tell those who follow them.
class DefaultsNotifier final : public QObject {
    Q_OBJECT

signals:
    // The values of `keys` changed, whoever changed them: this program, a put-back, a hand
    // edit of the file, the file readable again, a change given up because the file changed
    // that key meanwhile.
    void changed(const QStringList& keys);
    // Changes that were only in memory are on disk now (in the file, or kept for the next
    // start).
    void settled();
};

// The user-defaults store. Keys are used exactly as the program names them
// ("Velled.Pill.RememberPosition"). The INI backend keeps no types, so read values
// through the typed readers, which accept both typed values and their text form.
class Defaults {
public:
    Defaults();
    virtual ~Defaults();

    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    // Saves what was set, where a store keeps it on disk, and waits for it: for the end of
    // the program and for tests; a click never waits for the disk.
    virtual void sync() {}
    // Reads again what a store kept on disk holds now (another program may have changed
    // it); what was set and not saved yet stays over it, unless the file changed that key.
    virtual void reload() {}
    // The file the values are kept in; empty for values kept in memory.
    virtual QString filePath() const { return {}; }
    // The file exists and could not be read when last tried: the values are the program's
    // defaults (and what was set since), not what the user stored, and nothing is written
    // over the file until it can be read.
    virtual bool unreadable() const { return false; }

    // A save is on its way to the disk: handed to the writer, its answer not taken in yet.
    virtual bool saving() const { return false; }
    // Whether a change of the key is only in memory: neither in the file nor kept for the
    // next start.
    virtual bool unsettled(const QString& key) const { return false; }
    // The key holds items (see ItemsForm): a change that waits and a change on disk of
    // other items both stay.
    virtual void mergeItems(const QString& key, ItemsForm form) { (void)key, (void)form; }
    // Runs `job` on the writer that saves the file, in order with its saves: after every
    // save asked for before it. Where nothing is kept on disk, at once.
    virtual void inOrder(std::function<void()> job) { job(); }
    // The same, once every change made until now is on disk (in the file, or kept for the
    // next start).
    virtual void whenSettled(std::function<void()> job) { job(); }

    // Calls `onChange` while `context` lives whenever the value of one of `keys` changes
    // (any key where `keys` is empty), whoever changed it.
    QMetaObject::Connection follow(QObject* context, const QStringList& keys, std::function<void()> onChange) const;
    DefaultsNotifier& notifier() const { return *m_notifier; }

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
    std::unique_ptr<DefaultsNotifier> m_notifier;
    std::function<void(const QString&)> m_damageReporter;
    QStringList m_unreportedDamage;
};

// Defaults kept in an INI file ($XDG_CONFIG_HOME/Velled/Velled.conf in the program), in
// the form QSettings writes, read by a bounded reader of our own (see IniFormat.h). It is
// the one place that knows the file; who wins between a change made here and one made in
// the file is the ledger's rule (SettingsLedger.h), and this class carries it out: it reads
// the file before every change (whatever the writer is doing), watches it so a hand edit is
// seen at once, and hands saves to a writer thread of its own (the UI never waits for the
// disk). The writer saves over the file as it is then, under the lock other writers of the
// file take: only the lines of the keys set or removed change, and what is written is read
// back first and must give the file's values with exactly those changes.
//
// A save that cannot land is told once for each kind of failure (the log, and the damage
// reporter), kept in a file beside the settings ("UnsavedSettings.json") and made again on
// the next change and on a timer; one the file cannot take as it stands waits for the file
// or the changes to change. What cannot land before the program quits is saved at its next
// start, unless the file changed that key meanwhile.
class IniDefaults final : public Defaults {
public:
    static inline const QString unsavedName = QStringLiteral("UnsavedSettings.json");

    // `items`: the keys that hold items, known before what the last run could not save is
    // taken in.
    explicit IniDefaults(const QString& path, const QHash<QString, ItemsForm>& items = {});
    ~IniDefaults() override;

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void sync() override;
    void reload() override;
    QString filePath() const override;
    bool unreadable() const override;
    bool saving() const override;
    bool unsettled(const QString& key) const override;
    void mergeItems(const QString& key, ItemsForm form) override;
    void inOrder(std::function<void()> job) override;
    void whenSettled(std::function<void()> job) override;

    // Where what cannot be saved is kept for the next start: beside the file, else in the
    // program's state folder.
    static QStringList unsavedPathsFor(const QString& path);

    // sync() of every settings file open in the process: what another program (a person's
    // editor, a test) reads next is what this one saved.
    static void syncEvery();

    struct File;

private:
    // The file's state, one for each path in the process (as QSettings keeps it), so that
    // two defaults over one file read what either set.
    static std::shared_ptr<File> fileAt(const QString& path);

    // Watches the file before the first read.
    std::unique_ptr<ini::DamageWatch> m_watch;
    std::shared_ptr<File> m_file;
};

// Defaults kept in memory, for tests.
class MemoryDefaults final : public Defaults {
public:
    MemoryDefaults() = default;
    // The values, as a program started again over the same file would read them.
    MemoryDefaults(const MemoryDefaults& other) : Defaults(), m_values(other.m_values) {}
    MemoryDefaults& operator=(const MemoryDefaults& other)
    {
        m_values = other.m_values;
        return *this;
    }

    // Like the file, a change is told to those who follow the key.
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;

    QStringList keys() const { return m_values.keys(); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace velled
