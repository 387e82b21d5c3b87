#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velled::ini {

// The settings file in the INI form QSettings writes, read by our own bounded reader: the
// file is capped in size, its lines are read in one pass, and of the values Qt stores in
// its binary form ("@Variant(...)") only plain kinds are read, so a damaged value can
// neither ask for gigabytes nor start a decoder of images, fonts or URLs.
inline constexpr qsizetype kMaxFileBytes = 1024 * 1024;

struct Parsed {
    // "key" for the [General] section, "section/key" for the others.
    QMap<QString, QVariant> values;
    // Keys with a value that was refused (damaged, or a binary value of a kind that is not
    // read); a later line of the same key may still give the key a value.
    QStringList refused;
};

// The bytes must be at most kMaxFileBytes long (the caller refuses longer files).
Parsed parse(QByteArrayView data);
QByteArray write(const QMap<QString, QVariant>& values);

// QSettings over parse() and write(). A file over the size limit is moved aside, one with
// a refused value is kept aside as it was (the refused value is left out); both are logged.
QSettings::Format settingsFormat();

} // namespace velled::ini
