#pragma once

// A small world the settings file's ledger runs in without a file, a thread or a timer: the
// disk (what the file holds), the writer (its read under the lock and its write, a lock it
// cannot take, a file it cannot write a change into as it stands) and the copy kept for the
// next start. Acts are atomic and in the order they are made; each says whether it could be
// made (a writer with nothing to do cannot write).
#include "files/IniFormat.h"
#include "files/SettingsLedger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>

namespace velled::test {

class LedgerWorld {
public:
    using Values = SettingsLedger::Values;

    explicit LedgerWorld(Values onDisk, QHash<QString, ItemsForm> forms = {})
        : disk(std::move(onDisk))
        , m_forms(std::move(forms))
    {
        startUp();
    }

    // The program starts: it reads the file, then what the last run kept.
    void startUp()
    {
        ledger = std::make_unique<SettingsLedger>(QStringLiteral("Velled.conf"));
        for (auto it = m_forms.cbegin(); it != m_forms.cend(); ++it)
            ledger->setItemsForm(it.key(), *it);
        save.reset();
        answer.reset();
        read();
        if (copy)
            ledger->keptAtStart(*copy);
        take();
    }

    // The program dies: nothing more reaches it.
    void kill()
    {
        ledger.reset();
        written.reset();
    }

    // As the program reads the file: only bytes it does not know are news.
    void read()
    {
        const QByteArray bytes = ini::write(disk);
        if (!ledger->knows(bytes))
            ledger->read(bytes, disk);
        take();
    }

    // A click: the value was made from what the program showed; the file is read before it
    // is set, whatever the writer is doing.
    void click(const QString& key, const std::optional<QVariant>& value)
    {
        const std::optional<QVariant> shown = ledger->value(key);
        read();
        ledger->set(key, value, shown);
        take();
    }

    // What a key of items shows with one item added or changed (`value`) or taken (none).
    QVariant itemsShownWith(const QString& key, const QString& item, const std::optional<QJsonValue>& value) const
    {
        const std::optional<QVariant> shown = ledger->value(key);
        return withItem(shown ? shown->toString() : QString(), m_forms.value(key), item, value);
    }

    // A person edits the file: one item of a key of items.
    void editItemByHand(const QString& key, const QString& item, const std::optional<QJsonValue>& value)
    {
        disk.insert(key, withItem(disk.value(key).toString(), m_forms.value(key), item, value));
    }

    static QString withItem(const QString& json, ItemsForm form, const QString& item, const std::optional<QJsonValue>& value)
    {
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        if (form == ItemsForm::members) {
            QJsonObject object = document.object();
            if (value)
                object.insert(item, *value);
            else
                object.remove(item);
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
        QStringList strings;
        for (const QJsonValue& entry : document.array())
            strings << entry.toString();
        strings.removeAll(item);
        if (value)
            strings << item;
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(strings)).toJson(QJsonDocument::Compact));
    }

    bool handOver(bool force = false)
    {
        if (save || answer)
            return false;
        save = ledger->handOver(force);
        withdrawn.clear();
        take();
        return save.has_value();
    }

    enum class Writer { lands, lockHeld, refuses };

    // The writer under the lock: it reads the file as it is now, judges each change and
    // writes; or it cannot take the lock; or what it would write would not read back.
    bool writerRuns(Writer how)
    {
        if (!save)
            return false;
        SettingsLedger::SaveResult result;
        result.keptCopy = save->keptCopy;
        result.keptBytes = save->keptBytes;
        if (how == Writer::lockHeld) {
            result.failure = QStringLiteral("lock held");
            result.why = QStringLiteral("another program holds its lock Velled.conf.lock");
            keep(save->changes, result);
        } else {
            Values writes;
            QStringList removals;
            SettingsLedger::Changes standing;
            for (auto it = save->changes.cbegin(); it != save->changes.cend(); ++it) {
                if (withdrawn.contains(it->serial)) {
                    result.verdicts.insert(it.key(), {SettingsLedger::Verdict::Kind::overtaken, it->value, {}});
                    continue;
                }
                const auto form = save->forms.constFind(it.key());
                const SettingsLedger::Verdict verdict = SettingsLedger::judge(
                    *it, textIn(disk, it.key()), form == save->forms.cend() ? std::nullopt : std::optional(*form));
                result.verdicts.insert(it.key(), verdict);
                if (verdict.kind != SettingsLedger::Verdict::Kind::stands)
                    continue;
                standing.insert(it.key(), *it);
                if (verdict.value)
                    writes.insert(it.key(), *verdict.value);
                else
                    removals << it.key();
            }
            if (how == Writer::refuses && !standing.isEmpty()) {
                result.failure = QStringLiteral("refused");
                result.why = QStringLiteral("a line of it would read otherwise");
                result.refusedOver = SettingsLedger::fingerprint(ini::write(disk));
                keep(standing, result);
            } else {
                for (auto it = writes.cbegin(); it != writes.cend(); ++it)
                    disk.insert(it.key(), *it);
                for (const QString& key : std::as_const(removals))
                    disk.remove(key);
                copy.reset();
                result.keptCopy = false;
                result.keptBytes.clear();
                written = save;
            }
        }
        answer = result;
        save.reset();
        return true;
    }

    // The writer's answer reaches the program, which reads the file as it is then.
    bool answerArrives()
    {
        if (!answer)
            return false;
        now += 2000;
        ledger->saved(*answer, now);
        answer.reset();
        written.reset();
        read();
        return true;
    }

    // Saves until nothing waits, the way free; false when it never settles.
    bool settle()
    {
        for (int round = 0; round < 10; ++round) {
            if (answer)
                answerArrives();
            if (save)
                writerRuns(Writer::lands);
            if (answer)
                answerArrives();
            read();
            if (!handOver(true))
                return true;
            writerRuns(Writer::lands);
            answerArrives();
        }
        return false;
    }

    void take()
    {
        const SettingsLedger::Decisions decisions = ledger->take();
        changed << decisions.changed;
        for (const quint64 serial : decisions.withdrawn)
            withdrawn.insert(serial);
        for (const SettingsLedger::Said& said : decisions.said) {
            if (!said.log.isEmpty())
                logged << said.log;
            if (!said.report.isEmpty())
                reported << said.report;
        }
    }

    static SettingsLedger::Text textIn(const Values& values, const QString& key)
    {
        return values.contains(key) ? SettingsLedger::Text(ini::valueText(values.value(key))) : std::nullopt;
    }

    Values disk;
    std::unique_ptr<SettingsLedger> ledger;
    std::optional<SettingsLedger::Save> save;
    std::optional<SettingsLedger::SaveResult> answer;
    // The save the writer wrote, until its answer reaches the program.
    std::optional<SettingsLedger::Save> written;
    // The copy kept for the next start.
    std::optional<QByteArray> copy;
    qint64 now = 0;
    QStringList logged;
    QStringList reported;
    // The keys the ledger told those who follow them of, since last cleared.
    QStringList changed;
    // Changes of the save on the writer it is no longer to write.
    QSet<quint64> withdrawn;

private:
    void keep(const SettingsLedger::Changes& changes, SettingsLedger::SaveResult& result)
    {
        copy = SettingsLedger::keptBytesOf(changes, result.refusedOver, result.refusedOver.isEmpty() ? QString() : result.why);
        result.kept = true;
        result.keptCopy = true;
        result.keptBytes = *copy;
    }

    QHash<QString, ItemsForm> m_forms;
};

} // namespace velled::test
