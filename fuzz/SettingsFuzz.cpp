// Fuzzes the settings file's reader. What it reads, written again, reads back to the same
// values and refuses nothing; and where it reads the whole file as written, it reads what
// QSettings reads from the same file, and so from that file without its final line break.
#include "FuzzCheck.h"

#include "files/IniFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velled;
using velled::fuzz::check;

namespace {

// The text form a value is written in: the INI keeps no types, so two values that
// are written alike are alike.
QByteArray written(const QString& key, const QVariant& value) { return ini::write({{key, value}}); }

// The same value as far as a reader can tell: written alike, or the same moment (a time
// read back may name its zone differently, as Qt normalises a zero offset to UTC).
bool sameValue(const QString& key, const QVariant& a, const QVariant& b)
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

void checkSame(const QString& key, const QVariant& ours, const QVariant& other, const char* what)
{
    if (!sameValue(key, ours, other))
        std::fprintf(stderr, "%s\nours:  %s\nother: %s\n", qPrintable(key), written(key, ours).constData(),
                     written(key, other).constData());
    check(sameValue(key, ours, other), what);
}

const QString& scratchFolder()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

// Qt reads the same file to the same keys and values. QSettings keeps the files it read
// and reads one again only when its size or time changed: each round moves the time.
void checkSameAsQt(const QByteArray& bytes, const ini::Parsed& parsed)
{
    static qint64 serial = 0;
    const QString path = scratchFolder() + QStringLiteral("/settings.conf");
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
        f.write(bytes);
        f.flush();
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++serial, Qt::UTC), QFileDevice::FileModificationTime);
    }
    QSettings qt(path, QSettings::IniFormat);
    const QStringList keys = qt.allKeys();
    if (keys != QStringList(parsed.values.keys())) {
        std::fprintf(stderr, "qt: %s\nours: %s\n", qPrintable(keys.join(u'|')),
                     qPrintable(QStringList(parsed.values.keys()).join(u'|')));
    }
    check(keys == QStringList(parsed.values.keys()), "the same keys as QSettings");
    for (const QString& key : keys)
        checkSame(key, parsed.values.value(key), qt.value(key), "the same values as QSettings");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "velled_settings_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size > size_t(ini::kMaxFileBytes))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const ini::Parsed parsed = ini::parse(bytes);

    // Never write what the reader refuses; what is written reads back the same.
    const QByteArray once = ini::write(parsed.values);
    const ini::Parsed again = ini::parse(once);
    check(again.readAsWritten(), "what is written is read whole, without refusal");
    check(again.values.keys() == parsed.values.keys(), "what is written reads back to the same keys");
    for (auto it = again.values.cbegin(); it != again.values.cend(); ++it)
        checkSame(it.key(), parsed.values.value(it.key()), it.value(), "what is written reads back the same");

    // Qt would read a refused value (and ask for gigabytes), even one a later line replaces;
    // and it reads lines ours leaves out (control bytes) or turns Latin-1 into U+FFFD.
    if (parsed.readAsWritten())
        checkSameAsQt(bytes, parsed);
    // The same file as an editor saves it, without its final line break: its last line is
    // read like any other, as QSettings reads it.
    const qsizetype lastBreak = bytes.endsWith("\r\n") ? 2 : bytes.endsWith('\n') || bytes.endsWith('\r') ? 1 : 0;
    if (lastBreak > 0) {
        const QByteArray unbroken = bytes.chopped(lastBreak);
        const ini::Parsed parsedUnbroken = ini::parse(unbroken);
        if (parsedUnbroken.readAsWritten())
            checkSameAsQt(unbroken, parsedUnbroken);
    }
    return 0;
}
