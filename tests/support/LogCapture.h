#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace velled::test {

// Records every log line while alive, so a test can assert exact lines.
class LogCapture {
public:
    struct Entry {
        QString category; // "velled.lifecycle"
        QtMsgType type;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const;
    // Messages of one category ("lifecycle" or "velled.lifecycle"); all when empty.
    QStringList messages(const QString& category = {}) const;
    bool contains(const QString& category, const QString& message) const;
    bool anyContains(const QString& fragment) const;
    void clear();
};

} // namespace velled::test
