#pragma once

#include "support/TempDir.h"

#include <QByteArray>
#include <QString>

namespace velled::test {

// A reminders folder as CalDAV sync tools leave it: one sub-folder per list with its
// "displayname", one .ics file per reminder. Texts are written exactly as given.
class VdirFixture {
public:
    QString path() const { return m_dir.path(); }

    QString list(const QString& id, const QString& displayName = {}, const QString& color = {}) const
    {
        QDir().mkpath(m_dir.file(id));
        if (!displayName.isEmpty())
            m_dir.write(id + QStringLiteral("/displayname"), displayName.toUtf8());
        if (!color.isEmpty())
            m_dir.write(id + QStringLiteral("/color"), color.toUtf8());
        return m_dir.file(id);
    }

    QString file(const QString& listId, const QString& name, const QByteArray& bytes) const
    {
        return m_dir.write(listId + u'/' + name, bytes);
    }
    QByteArray read(const QString& listId, const QString& name) const { return m_dir.read(listId + u'/' + name); }

    // One VTODO with the given content lines (LF-joined; use crlf() for other tools' files).
    static QByteArray todo(const QByteArray& uid, const QByteArray& summary, const QByteArray& extra = {})
    {
        return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//Test//EN\nBEGIN:VTODO\nUID:" + uid
            + "\nSUMMARY:" + summary + "\n" + extra + "END:VTODO\nEND:VCALENDAR\n";
    }
    static QByteArray crlf(QByteArray text) { return text.replace("\r\n", "\n").replace("\n", "\r\n"); }

private:
    TempDir m_dir;
};

} // namespace velled::test
