#pragma once

#include "files/Defaults.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace velled::test {

// In-memory defaults that count writes per key, so a test can tell "saved the same
// value again" from "did not save".
class RecordingDefaults final : public Defaults {
public:
    RecordingDefaults()
    {
        QObject::connect(&m_values.notifier(), &DefaultsNotifier::changed, &notifier(), &DefaultsNotifier::changed);
    }
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        ++m_writes[key];
        m_values.setValue(key, value);
    }
    void remove(const QString& key) override { m_values.remove(key); }
    bool contains(const QString& key) const override { return m_values.contains(key); }

    // Seeds a value without counting it as a write.
    void seed(const QString& key, const QVariant& value) { m_values.setValue(key, value); }
    int writes(const QString& key) const { return m_writes.value(key); }

    QJsonObject jsonObject(const QString& key) const
    {
        return QJsonDocument::fromJson(m_values.value(key).toByteArray()).object();
    }

private:
    MemoryDefaults m_values;
    QHash<QString, int> m_writes;
};

} // namespace velled::test
