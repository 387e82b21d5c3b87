// What the settings file's targets share: values compared as a reader can tell them apart,
// and QSettings' reading of the same bytes.
#pragma once

#include "FuzzCheck.h"

#include "files/IniFormat.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace velled::fuzz {

// The text form a value is written in: the INI keeps no types, so two values that
// are written alike are alike.
inline QByteArray written(const QString& key, const QVariant& value) { return ini::write({{key, value}}); }

// The same value as far as a reader can tell: written alike, or the same moment (a time
// read back may name its zone differently, as Qt normalises a zero offset to UTC).
inline bool sameValue(const QString& key, const QVariant& a, const QVariant& b)
{
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime() && a.toDateTime().isValid() == b.toDateTime().isValid();
    if (a.metaType().id() == QMetaType::QVariantList && b.metaType().id() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        return x.size() == y.size()
               && std::equal(x.begin(), x.end(), y.begin(),
                             [&](const QVariant& u, const QVariant& v) { return sameValue(key, u, v); });
    }
    return written(key, a) == written(key, b);
}

inline void checkSame(const QString& key, const QVariant& ours, const QVariant& other, const char* what)
{
    if (!sameValue(key, ours, other))
        std::fprintf(stderr, "%s\nours:  %s\nother: %s\n", qPrintable(key), written(key, ours).constData(),
                     written(key, other).constData());
    check(sameValue(key, ours, other), what);
}

// What QSettings reads from `bytes`. QSettings keeps the files it read and reads one again
// only when its size or time changed: each read moves the time.
inline QMap<QString, QVariant> readByQt(const QByteArray& bytes)
{
    static QTemporaryDir scratch;
    static qint64 serial = 0;
    const QString path = scratch.path() + QStringLiteral("/settings.conf");
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
        f.write(bytes);
        f.flush();
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++serial, Qt::UTC), QFileDevice::FileModificationTime);
    }
    QSettings qt(path, QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : qt.allKeys())
        values.insert(key, qt.value(key));
    return values;
}

// Qt reads the same file to the same keys and values.
inline void checkSameAsQt(const QByteArray& bytes, const ini::Parsed& parsed)
{
    const QMap<QString, QVariant> qt = readByQt(bytes);
    const QStringList keys = qt.keys();
    if (keys != QStringList(parsed.values.keys())) {
        std::fprintf(stderr, "qt: %s\nours: %s\n", qPrintable(keys.join(u'|')),
                     qPrintable(QStringList(parsed.values.keys()).join(u'|')));
    }
    check(keys == QStringList(parsed.values.keys()), "the same keys as QSettings");
    for (auto it = qt.cbegin(); it != qt.cend(); ++it)
        checkSame(it.key(), parsed.values.value(it.key()), *it, "the same values as QSettings");
}

} // namespace velled::fuzz
