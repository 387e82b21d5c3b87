/*
 * Turns starting at login on and off through one autostart file, without losing what else was
 * under its name. readEntry sorts the file into a state and setEnabled acts on it: turning on sets
 * another entry aside, records where it went and writes the program's own; turning off removes the
 * program's own and lets putBack restore what the record names. File contents are not cached
 * between calls, so the entry, its copies and the record on disk are the shared state. The record
 * is written before the entry, so a run that stops in between still leaves something to restore
 * from.
 */
#include "platform/LoginItemManager.h"

#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velled {

namespace {

// Characters after which an argument must be quoted.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// Works in one pass over the input, so the backslashes it adds are not escaped again. Spaces stay
// as they are, although unescapeString also reads "\s" as a space.
QString escapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// An unknown escape keeps its backslash, and so does a backslash at the very end. A hand-written
// "\$" thus reaches the quote handling in programOfExec unchanged and still reads as "$" there.
QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += next;
        }
    }
    return out;
}

// The defaults describe a file without these keys: no program, not hidden, not switched off.
struct DesktopEntry {
    std::optional<QString> exec; // as written: programOfExec unescapes it
    bool hidden = false;
    bool autostartOff = false;
};

// Booleans as desktops read them: "true" and "false", and also 1 and 0.
bool isTrue(QStringView value) { return value == QLatin1String("true") || value == QLatin1String("1"); }
// Not the opposite of isTrue: a value such as "maybe" is neither, so an odd value leaves an entry
// neither hidden nor switched off.
bool isFalse(QStringView value) { return value == QLatin1String("false") || value == QLatin1String("0"); }

// The keys of the [Desktop Entry] group that decide whether the entry starts anything.
DesktopEntry parseEntry(const QString& text)
{
    DesktopEntry entry;
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Keys before the first header or in another group, such as an action's own Exec, do
            // not count.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The first "=" splits the line, so "Exec=env A=b" keeps "env A=b" as its value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || eq < 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        const QStringView value = line.mid(eq + 1).trimmed();
        // When a key is repeated, the last line wins.
        if (key == QLatin1String("Exec"))
            entry.exec = value.toString();
        else if (key == QLatin1String("Hidden"))
            entry.hidden = isTrue(value);
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            entry.autostartOff = isFalse(value);
    }
    return entry;
}

// The newest copies of replaced entries kept beside the entry.
constexpr qsizetype kKeptEntries = 3;

void logFailure(const QString& description)
{
    log::error(logSettings(), QStringLiteral("Login item toggle failed: ") + description);
}

} // namespace

QString LoginItemManager::defaultAutostartFile()
{
    return paths::xdgConfigHome() + QStringLiteral("/autostart/velled.desktop");
}

LoginItemManager::LoginItemManager(QString autostartFile, QString executable)
    : m_file(std::move(autostartFile))
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable))
{
}

// Applies three layers that programOfExec takes off in the opposite order: quotes, doubled "%",
// string escapes. For the path /opt/a $5% the steps give "/opt/a \$5%", then "/opt/a \$5%%", then
// "/opt/a \\$5%%", the double quotes being part of the value.
QString LoginItemManager::execValueFor(const QString& program)
{
    QString arg = program;
    // An empty program becomes a pair of quotes rather than nothing. "%" is not a reserved
    // character here, so a path with only that is doubled but not quoted.
    const bool quote = arg.isEmpty() || std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return kReserved.contains(c); });
    if (quote) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : arg) {
            // Inside double quotes only these four characters need a backslash; the other reserved
            // ones are covered by the quotes themselves.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = quoted + QLatin1Char('"');
    }
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapeString(arg);
}

// String escapes go first, since the quote handling has to see the backslashes they leave: "/opt/a
// \\$5%%" with its quotes becomes "/opt/a \$5%%" and ends as /opt/a $5%. Later arguments are
// ignored, so "env velled" yields "env", which readEntry then compares with this program.
std::optional<QString> LoginItemManager::programOfExec(const QString& execValue)
{
    const QString command = unescapeString(execValue);
    qsizetype i = 0;
    while (i < command.size() && (command.at(i) == QLatin1Char(' ') || command.at(i) == QLatin1Char('\t')))
        ++i;
    QString arg;
    if (i < command.size() && command.at(i) == QLatin1Char('"')) {
        bool closed = false;
        for (++i; i < command.size(); ++i) {
            const QChar c = command.at(i);
            if (c == QLatin1Char('"')) {
                closed = true;
                break;
            }
            // A backslash makes whatever character follows it literal, an inner quote included, so
            // that such a quote does not end the argument.
            if (c == QLatin1Char('\\') && i + 1 < command.size())
                arg += command.at(++i);
            else
                arg += c;
        }
        if (!closed)
            return std::nullopt;
    } else {
        // A quote that comes later in an unquoted word is taken as a plain character.
        for (; i < command.size() && command.at(i) != QLatin1Char(' ') && command.at(i) != QLatin1Char('\t'); ++i)
            arg += command.at(i);
    }
    // Only doubled signs are folded; a single "%" with a letter stays in the argument as written.
    arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (arg.isEmpty())
        return std::nullopt;
    return arg;
}

bool LoginItemManager::startsThisProgram(const QString& program) const
{
    // The plain comparison comes first so that an entry naming the same path still matches when
    // the binary is not on disk at the moment and has no canonical path.
    if (program == m_executable)
        return true;
    // A bare name is looked up on the search path, as the session does.
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist; without the first test two
    // missing files would count as the same program.
    return !canonical.isEmpty() && canonical == QFileInfo(m_executable).canonicalFilePath();
}

// readEntry and setEnabled compare files with this text byte for byte. After any change to it,
// entries written before count as edited: they stay enabled, but turning off keeps a copy of them
// before removing them.
QByteArray LoginItemManager::ownEntry() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velled\n"
                          "Comment=Keep one task in front of you\n"
                          "Exec=%1\n"
                          "Icon=velled\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValueFor(m_executable))
        .toUtf8();
}

LoginItemManager::Entry LoginItemManager::readEntry() const
{
    Entry entry;
    const QFileInfo info(m_file);
    // exists() follows links and is false for a link to nothing, so isSymLink() is needed to tell
    // that case from a free name.
    if (!info.exists() && !info.isSymLink())
        return entry;
    entry.state = EntryState::Unreadable;
    entry.link = info.isSymLink();
    if (!info.exists()) {
        entry.what = QStringLiteral("is a link to nothing");
        return entry;
    }
    // A folder or a pipe in its place: opening a pipe would wait for a writer.
    if (!info.isFile()) {
        entry.what = QStringLiteral("is not a file");
        return entry;
    }
    files::ReadResult read = files::readAll(m_file);
    // The file can go between the check above and this read. A fresh Entry is returned because the
    // state and link flag are already set in the other one.
    if (read.status == files::ReadStatus::Missing)
        return {};
    if (read.status == files::ReadStatus::Unreadable) {
        entry.what = QStringLiteral("cannot be read (%1)").arg(read.error);
        return entry;
    }
    entry.bytes = std::move(read.data);
    // The bytes are stored before they are judged, so keepAside can copy even an entry that is not
    // text.
    entry.state = EntryState::Foreign;
    const auto text = files::decodeUtf8(entry.bytes);
    if (!text) {
        entry.what = QStringLiteral("is not text");
        return entry;
    }
    const DesktopEntry parsed = parseEntry(*text);
    const auto program = parsed.exec ? programOfExec(*parsed.exec) : std::nullopt;
    if (!program) {
        entry.what = QStringLiteral("names no program to start");
        return entry;
    }
    if (!startsThisProgram(*program)) {
        entry.what = QStringLiteral("starts %1, not this program").arg(log::priv(*program));
        return entry;
    }
    // From here on the entry is known to start this program. Inactive still differs from Enabled
    // in setEnabled: turning on replaces it after keeping it aside, turning off leaves it alone.
    entry.state = EntryState::Inactive;
    if (parsed.hidden) {
        entry.what = QStringLiteral("is hidden");
        return entry;
    }
    if (parsed.autostartOff) {
        entry.what = QStringLiteral("is switched off");
        return entry;
    }
    // A link or an edited file counts as enabled too; what then holds the reason that keepAside
    // logs when turning off. For the program's own text in a plain file it stays empty.
    entry.state = EntryState::Enabled;
    if (entry.link)
        entry.what = QStringLiteral("is a link");
    else if (entry.bytes != ownEntry())
        entry.what = QStringLiteral("is not as this program wrote it");
    return entry;
}

bool LoginItemManager::isEnabled() const { return readEntry().state == EntryState::Enabled; }

// Moving frees the name at once, while copying leaves the entry in place for the caller to write
// over or remove. An empty result means nothing was kept, and the caller must then leave the entry
// alone.
std::optional<LoginItemManager::Aside> LoginItemManager::keepAside(const Entry& entry, const QString& change)
{
    const QString name = QFileInfo(m_file).fileName();
    const QString what = name + QLatin1Char(' ') + entry.what;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A link goes aside as the link, not as a copy of its target.
    if (entry.state == EntryState::Unreadable || entry.link) {
        const auto moved = files::moveAside(m_file, now);
        if (!moved) {
            logFailure(QStringLiteral("%1; it could not be moved aside (%2), so it is left as it is").arg(what, moved.error()));
            return std::nullopt;
        }
        log::info(logSettings(), QStringLiteral("%1: moved aside as %2 %3").arg(what, QFileInfo(*moved).fileName(), change));
        return Aside{.name = QFileInfo(*moved).fileName(), .how = Aside::How::Moved};
    }
    struct stat st {};
    // The permissions are taken now because the copy does not carry them and the entry may soon be
    // replaced. The mask drops the file type: 0100644 becomes 0644, which is also the value used
    // when stat fails.
    const unsigned mode = ::stat(QFile::encodeName(m_file).constData(), &st) == 0 ? st.st_mode & 07777 : 0644;
    // An existing copy with the same bytes is used again, so repeated switching does not pile up
    // equal files. Marking it Found keeps undoKeepAside and putBack from using it up, since it was
    // there before this change.
    if (const auto copy = files::copyAsideHolding(m_file, entry.bytes)) {
        log::info(logSettings(), QStringLiteral("%1: kept as it is in %2 already, %3").arg(what, *copy, change));
        return Aside{.name = *copy, .how = Aside::How::Found, .mode = mode};
    }
    const auto kept = files::copyAside(m_file, entry.bytes, now);
    if (!kept) {
        logFailure(QStringLiteral("%1; it could not be kept aside (%2), so it is left as it is").arg(what, kept.error()));
        return std::nullopt;
    }
    log::info(logSettings(), QStringLiteral("%1: kept as it was in %2 %3").arg(what, QFileInfo(*kept).fileName(), change));
    return Aside{.name = QFileInfo(*kept).fileName(), .how = Aside::How::Copied, .mode = mode};
}

void LoginItemManager::removeOlderCopies(const Aside& aside)
{
    // A found copy added no file, so there is nothing to thin out.
    if (aside.how == Aside::How::Found)
        return;
    // A put back that failed leaves its copy recorded while newer ones come.
    QStringList held;
    if (const std::optional<Aside> recorded = readRecord(true))
        held << recorded->name;
    files::removeOlderCopiesAside(m_file, QFileInfo(m_file).absolutePath() + u'/' + aside.name, kKeptEntries,
                                  logSettings(), held);
}

// Called when writing the program's own entry failed. Copied and Found entries never left their
// name, so only a moved one has to travel back; in the cases that succeed the record is dropped,
// as nothing is owed any more.
void LoginItemManager::undoKeepAside(const Aside& aside)
{
    const QString name = QFileInfo(m_file).fileName();
    const QByteArray kept = QFile::encodeName(QFileInfo(m_file).absolutePath() + u'/' + aside.name);
    QString undone;
    switch (aside.how) {
    case Aside::How::Copied:
        // The entry was not written over: the copy made of it is not needed.
        ::unlink(kept.constData());
        undone = QStringLiteral("%1 stays as it was; %2 is removed").arg(name, aside.name);
        break;
    case Aside::How::Found:
        undone = QStringLiteral("%1 stays as it was").arg(name);
        break;
    case Aside::How::Moved:
        // The move refuses to replace, so an entry that took the name in the meantime survives.
        if (const int error = files::moveWithoutReplacing(kept, QFile::encodeName(m_file)); error != 0) {
            // The record stays: turning off puts it back once the name is free.
            logFailure(QStringLiteral("%1 could not be moved back from %2 (%3)")
                           .arg(name, aside.name, QString::fromLocal8Bit(std::strerror(error))));
            return;
        }
        undone = QStringLiteral("%1 moved back from %2").arg(name, aside.name);
        break;
    }
    log::info(logSettings(), undone);
    dropRecord();
}

QString LoginItemManager::recordFile() const { return m_file + QStringLiteral(".kept-aside"); }

namespace {

const QString kRecordComment = QStringLiteral(
    "# Velled kept the entry that was here aside before writing its own; turning its login item off puts it back.");

// By LoginItemManager::Aside::How.
const char* const kHowNames[] = {"copied", "found", "moved"};

} // namespace

// Lines with other keys, the leading comment among them, are skipped. A missing record and a
// refused one both give an empty result, so setEnabled looks at the file itself to tell them
// apart.
std::optional<LoginItemManager::Aside> LoginItemManager::readRecord(bool quiet) const
{
    const files::ReadResult read = files::readAll(recordFile());
    if (read.status == files::ReadStatus::Missing)
        return std::nullopt;
    const auto text = files::decodeUtf8(read.data);
    Aside aside;
    bool hasHow = false;
    bool hasMode = false;
    for (const QString& line : text ? text->split(QLatin1Char('\n')) : QStringList()) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("aside")) {
            aside.name = value;
        } else if (key == QLatin1String("how")) {
            // The position in kHowNames becomes the enum value, so both lists must keep the same
            // order. An unknown word leaves hasHow false and the record is refused below.
            for (int n = 0; n < int(std::size(kHowNames)); ++n) {
                if (value == QLatin1String(kHowNames[n])) {
                    aside.how = Aside::How(n);
                    hasHow = true;
                }
            }
        } else if (key == QLatin1String("mode")) {
            // The mode is read as octal, so "0644" gives 420 in decimal; text that is no octal
            // number, or a value above 07777, makes the mode invalid.
            aside.mode = value.toUInt(&hasMode, 8);
            hasMode = hasMode && aside.mode <= 07777;
        }
    }
    // Only a copy of this entry's, in its own folder, is ever put back.
    const QString prefix = QFileInfo(m_file).fileName() + QStringLiteral(".unreadable-");
    // The slash test is needed besides the prefix: a name that starts correctly could otherwise
    // lead to another folder through "/../". A moved entry needs no mode because it kept its own.
    if (!aside.name.startsWith(prefix) || aside.name.contains(QLatin1Char('/')) || !hasHow
        || (aside.how != Aside::How::Moved && !hasMode)) {
        if (!quiet)
            log::info(logSettings(), QStringLiteral("%1 cannot be read: left as it is").arg(QFileInfo(recordFile()).fileName()));
        return std::nullopt;
    }
    return aside;
}

bool LoginItemManager::stillAside(const Aside& aside) const
{
    const QFileInfo kept(QFileInfo(m_file).absolutePath() + u'/' + aside.name);
    return kept.exists() || kept.isSymLink();
}

// A failure here is logged but does not stop the turning on: the kept entry stays in the folder,
// only without a record of this change to bring it back.
void LoginItemManager::writeRecord(const Aside& aside)
{
    QString record = kRecordComment + QStringLiteral("\naside=") + aside.name + QStringLiteral("\nhow=")
        + QLatin1String(kHowNames[int(aside.how)]) + u'\n';
    // Four octal digits with leading zeros, so decimal 420 is written as "0644", the form
    // readRecord expects.
    if (aside.how != Aside::How::Moved)
        record += QStringLiteral("mode=%1\n").arg(aside.mode, 4, 8, QLatin1Char('0'));
    if (auto written = files::writeAtomically(recordFile(), record.toUtf8(), {.newFileMode = 0600}); !written)
        logFailure(QStringLiteral("%1 could not be written (%2), so turning off will not put back %3")
                       .arg(QFileInfo(recordFile()).fileName(), written.error(), aside.name));
}

// The result of unlink is ignored, so a call without a record simply does nothing.
void LoginItemManager::dropRecord() { ::unlink(QFile::encodeName(recordFile()).constData()); }

// Runs at the end of each turning off. The record is dropped once the matter is settled (put back,
// copy gone, name taken by another entry) and kept after other failures, so that the next turning
// off tries again.
void LoginItemManager::putBack()
{
    const std::optional<Aside> aside = readRecord();
    if (!aside)
        return;
    const QString name = QFileInfo(m_file).fileName();
    const QString folder = QFileInfo(m_file).absolutePath();
    const QString kept = folder + QLatin1Char('/') + aside->name;
    const QFileInfo entryInfo(m_file);
    if (entryInfo.exists() || entryInfo.isSymLink()) {
        // Still this program's own (it could not be removed): the next turn off tries again.
        if (readEntry().state != EntryState::Enabled) {
            log::info(logSettings(), QStringLiteral("%1 holds another entry now: %2 stays aside").arg(name, aside->name));
            dropRecord();
        }
        return;
    }
    if (!stillAside(*aside)) {
        log::info(logSettings(), QStringLiteral("%1: %2 is gone, so there is nothing to put back").arg(name, aside->name));
        dropRecord();
        return;
    }
    // What goes under the name: the copy itself, or a new copy of one that stays.
    QString source = kept;
    // The found copy was there before and has to stay, so a second copy is made to be moved under
    // the name.
    if (aside->how == Aside::How::Found) {
        const files::ReadResult bytes = files::readAll(kept);
        // Starting with the read error lets the one check below cover both a failed read and a
        // failed copy.
        std::expected<QString, QString> copy = std::unexpected(bytes.error);
        if (bytes.status == files::ReadStatus::Ok)
            copy = files::copyAside(m_file, bytes.data, QDateTime::currentDateTimeUtc());
        if (!copy) {
            logFailure(QStringLiteral("%1 could not be put back from %2 (%3)").arg(name, aside->name, copy.error()));
            return;
        }
        source = *copy;
    }
    const QByteArray from = QFile::encodeName(source);
    // Set before the move, so the entry never appears under its name with the copy's private mode.
    // Moved entries are left out: they kept their permissions, and chmod on a link would change
    // its target.
    if (aside->how != Aside::How::Moved)
        ::chmod(from.constData(), aside->mode);
    // The name was free when checked above, but another program may have taken it since; a move
    // that does not replace closes that gap.
    const int error = files::moveWithoutReplacing(from, QFile::encodeName(m_file));
    if (error == 0) {
        log::info(logSettings(), QStringLiteral("%1: put back as it was from %2").arg(name, aside->name));
        dropRecord();
        return;
    }
    // Takes back the preparation: the extra copy made for a found one is deleted, and a copied one
    // becomes private again.
    if (aside->how == Aside::How::Found)
        ::unlink(from.constData());
    else if (aside->how == Aside::How::Copied)
        ::chmod(from.constData(), 0600);
    // A taken name is final, since the newer entry wins. Other errors may pass, so for them the
    // record stays.
    if (error == EEXIST) {
        log::info(logSettings(), QStringLiteral("%1 was taken meanwhile: %2 stays aside").arg(name, aside->name));
        dropRecord();
    } else {
        logFailure(QStringLiteral("%1 could not be put back from %2 (%3)").arg(name, aside->name, QString::fromLocal8Bit(std::strerror(error))));
    }
}

// Turning on an entry that is already enabled changes nothing, even if it is a link or was edited.
// Both directions work from the one reading taken here; the result comes from a new one at the
// end.
bool LoginItemManager::setEnabled(bool enabled)
{
    const Entry entry = readEntry();
    if (enabled && entry.state != EntryState::Enabled) {
        std::optional<Aside> aside;
        // With no entry to keep, aside stays empty, so a failed write has nothing to undo and a
        // successful one nothing to thin out. An older record is still looked at, because it may
        // name an entry that has yet to go back.
        if (entry.state == EntryState::Missing) {
            const QString name = QFileInfo(m_file).fileName();
            const QFileInfo record(recordFile());
            if (const std::optional<Aside> recorded = readRecord(true); recorded && stillAside(*recorded)) {
                // The entry kept aside for this program's own could not go back (the move
                // back or a put back failed): turning off still owes it.
                log::info(logSettings(), QStringLiteral("%1 is not there: %2 stays recorded, to go back when turning off")
                                             .arg(name, recorded->name));
            } else if (recorded) {
                log::info(logSettings(), QStringLiteral("%1: %2 is gone, so there is nothing to put back").arg(name, recorded->name));
                dropRecord();
            } else if (record.exists() || record.isSymLink()) {
                log::info(logSettings(), QStringLiteral("%1 is not there: what was kept aside before stays aside").arg(name));
                dropRecord();
            }
        } else {
            // If the entry cannot be kept, turning on stops here with the entry untouched and no
            // record written.
            aside = keepAside(entry, QStringLiteral("before writing this program's own"));
            if (!aside)
                return false;
            // Before the entry is written, so that whatever follows, turning off finds it.
            writeRecord(*aside);
        }
        // Written atomically, so a failure leaves a copied entry whole under its name, which
        // undoKeepAside relies on when it deletes the copy.
        if (auto written = files::writeAtomically(m_file, ownEntry(), {.newFileMode = 0644}); !written) {
            logFailure(written.error());
            if (aside)
                undoKeepAside(*aside);
        } else if (aside) {
            // Older copies go only after the write succeeded, so a failed attempt costs none of
            // them.
            removeOlderCopies(*aside);
        }
    } else if (!enabled) {
        if (entry.state == EntryState::Enabled) {
            // A link is the user's, whatever its target holds: it goes aside as it is (and
            // with that, from the name).
            const bool asWritten = !entry.link && entry.bytes == ownEntry();
            // No record is written for this copy: putBack restores what turning on displaced, not
            // the edited entry that is being turned off.
            const std::optional<Aside> aside =
                asWritten ? std::nullopt : keepAside(entry, QStringLiteral("before removing it"));
            if (asWritten || aside) {
                // ENOENT is no failure: a link that was moved aside has already left the name, and
                // another program may have removed the file first.
                if (::unlink(QFile::encodeName(m_file).constData()) != 0 && errno != ENOENT)
                    logFailure(QString::fromLocal8Bit(std::strerror(errno)));
            }
            if (aside)
                removeOlderCopies(*aside);
        } else if (entry.state != EntryState::Missing) {
            // Entries that are foreign, unreadable or inactive do not start this program at login,
            // so turning off has nothing to change in them.
            log::info(logSettings(), QStringLiteral("%1 %2: left as it is").arg(QFileInfo(m_file).fileName(), entry.what));
        }
        // Called even when nothing was removed just now, which gives a put back that failed
        // earlier another try.
        putBack();
    }
    // The file is read again instead of trusting the steps above, so a write or removal that
    // failed shows up here as false.
    return isEnabled() == enabled;
}

} // namespace velled
