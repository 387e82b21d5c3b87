#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <expected>
#include <functional>
#include <optional>

namespace velled::ini {

// The settings file in the INI form QSettings writes, read by our own bounded reader: the
// file is capped in size, its lines are read in one pass, and of the values Qt stores in
// its binary form ("@Variant(...)") only plain kinds and lists and maps of them are read,
// every length checked against the bytes that follow, so a damaged value can neither ask
// for gigabytes nor start a decoder of images, fonts or URLs.
inline constexpr qsizetype kMaxFileBytes = 1024 * 1024;

struct Parsed {
    // "key" for the [General] section, "section/key" for the others.
    QMap<QString, QVariant> values;
    // Keys with a value that was refused (damaged, or a binary value of a kind that is not
    // read); a later line of the same key may still give the key a value.
    QStringList refused;

    enum class Unread {
        noEquals, // a line that holds no "="
        notText,  // control bytes no text holds
        inUnreadSection, // under a section header that is not text
    };
    struct UnreadLine {
        qsizetype line; // from 1
        Unread why;
        bool operator==(const UnreadLine&) const = default;
    };
    // Lines that were not read at all, in file order.
    QList<UnreadLine> unread;
    // Lines (from 1) that are not UTF-8, read as Latin-1: one character a byte, so what
    // they hold survives (a save writes it as UTF-8), where UTF-8 would make U+FFFD of it.
    QList<qsizetype> latin1Lines;
    // Most lines hold bytes no text holds: this is no settings file and nothing is read.
    bool noise = false;
    // The lines not read and those of the values refused, in file order, each closed by a
    // line break: what a copy kept aside of the file must hold.
    QByteArray damagedLines;

    // Every line was read as it stands, as QSettings reads it.
    bool readAsWritten() const { return refused.isEmpty() && unread.isEmpty() && latin1Lines.isEmpty() && !noise; }
};

// The bytes must be at most kMaxFileBytes long (the caller refuses longer files).
Parsed parse(QByteArrayView data);
QByteArray write(const QMap<QString, QVariant>& values);
// The file's bytes with `changes` made (a value set, or none: the key removed), every other
// byte as it stands: a set key's value is replaced in the line that gives it its value (its
// key as written, the spacing and a comment after it stay; a key read as Latin-1 is written
// again), every line of a removed key goes. A key set to the value it holds keeps its line
// (unless only its line written anew lets the new keys below find a place).
// New keys go to the first place where the file reads back with them (the places of all
// sections tried together), in this order: after the last line of their section; before the
// file's last line when it is of their section; after that last line with a blank line
// between, where it ends the file; in a section of their own at the end; before the header
// of the section holding the last line (before the first lines, which keep a [General] of
// their own, when no header comes before it); the keys of [General], before the first line
// when it is no header. Where no place reads back, at the first: checkedBytesToWrite refuses
// it. Comments, blank lines, line breaks (CRLF too), a byte order mark, a missing final line
// break and lines the reader does not read or refuses stay. Of `original` as for parse().
QByteArray edit(QByteArrayView original, const QMap<QString, std::optional<QVariant>>& changes);

// What the settings file at `path` holds, from its bytes (at most kMaxFileBytes + 1 of them
// are needed). A file the reader cannot use whole is kept as it was: one over the size
// limit or of noise is moved aside; one with lines not read or values refused is copied
// aside once for each content of those lines (a save keeps them where they stand, so a
// file saved since holds the same damage). Both are logged, and reported to the file's
// damage watchers. Of the copies kept beside a file only the newest three stay.
QMap<QString, QVariant> readFile(const QString& path, const QByteArray& bytes);
// Why a save is not written; `why` is short, for the log and the user's notice.
struct Refusal {
    enum class Kind {
        unkeptDamage,     // what could not be read in the file is kept nowhere else
        wouldNotReadBack, // the edited file would not read as the file with the changes
        tooLarge,         // the file, or what it would become, is over kMaxFileBytes
    };
    Kind kind;
    QString why;
};

// The bytes to write over the file at `path`, which holds `original`, for `changes`: edit()'s,
// read back first by the reader's own rules. They are refused unless every value set can be
// kept (unwritable() names none), they give the file's values with exactly the changes made
// (compared as the file writes them), are not noise where the file was not, keep the lines
// not read and the refused values of keys not changed as the same bytes, and stay within
// kMaxFileBytes. A refusal is written nowhere; the caller logs and tells it, except the
// unkept damage, which is logged here once.
std::expected<QByteArray, Refusal> checkedBytesToWrite(const QString& path, QByteArrayView original,
                                                       const QMap<QString, std::optional<QVariant>>& changes);

// One value in the file's form (the text after "="), and back; nothing for a text the
// reader refuses.
QByteArray valueText(const QVariant& value);
std::optional<QVariant> valueFromText(QByteArrayView text);
// A value as the file gives it back once written: the file keeps no types, so a Boolean or
// a number comes back as text.
QVariant asStored(const QVariant& value);
// Why `value` cannot be kept in the settings file: a type the reader does not read (lists
// and maps hold plain values only, no lists or maps), or a value that would not read back
// as it was written (an empty date, a moment in a map that keeps no offset). Nothing when it
// can: then it reads back as QSettings reads it, texts for Booleans and numbers.
std::optional<QString> unwritable(const QVariant& value);

// Tells `onDamage` of damage readFile() handles in the file at `path`
// while the watch lives: one short public text (what was not read, where the file was
// kept) each time a damaged content is first kept aside, or could not be.
class DamageWatch {
public:
    DamageWatch(const QString& path, std::function<void(const QString& report)> onDamage);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;
};

} // namespace velled::ini
