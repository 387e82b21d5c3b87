#include "platform/LoginItemManager.h"

#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velled {

namespace {

// Characters after which an argument must be quoted.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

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

struct Entry {
    std::optional<QString> exec;
    bool hidden = false;
    bool autostartOff = false;
};

// The keys of the [Desktop Entry] group that decide whether the entry starts anything.
Entry parseEntry(const QString& text)
{
    Entry entry;
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || eq < 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        const QString value = unescapeString(line.mid(eq + 1).trimmed().toString());
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            entry.autostartOff = value == QLatin1String("false");
    }
    return entry;
}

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

QString LoginItemManager::execValueFor(const QString& program)
{
    QString arg = program;
    const bool quote = arg.isEmpty() || std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return kReserved.contains(c); });
    if (quote) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = quoted + QLatin1Char('"');
    }
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapeString(arg);
}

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
            if (c == QLatin1Char('\\') && i + 1 < command.size())
                arg += command.at(++i);
            else
                arg += c;
        }
        if (!closed)
            return std::nullopt;
    } else {
        for (; i < command.size() && command.at(i) != QLatin1Char(' ') && command.at(i) != QLatin1Char('\t'); ++i)
            arg += command.at(i);
    }
    arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (arg.isEmpty())
        return std::nullopt;
    return arg;
}

LoginItemManager::EntryState LoginItemManager::entryState() const
{
    const files::ReadResult read = files::readAll(m_file);
    if (read.status == files::ReadStatus::Missing)
        return EntryState::Missing;
    // What a session cannot read or parse starts nothing.
    const auto text = read.status == files::ReadStatus::Ok ? files::decodeUtf8(read.data) : std::nullopt;
    const auto entry = text ? std::optional(parseEntry(*text)) : std::nullopt;
    if (!entry || !entry->exec || entry->hidden || entry->autostartOff)
        return EntryState::Inactive;
    return programOfExec(*entry->exec) == m_executable ? EntryState::Enabled : EntryState::OtherProgram;
}

bool LoginItemManager::isEnabled() const { return entryState() == EntryState::Enabled; }

bool LoginItemManager::setEnabled(bool enabled)
{
    const EntryState state = entryState();
    if (enabled && state != EntryState::Enabled) {
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Velled\n"
                                            "Comment=Keep one task in front of you\n"
                                            "Exec=%1\n"
                                            "Icon=velled\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(execValueFor(m_executable));
        if (auto written = files::writeAtomically(m_file, text.toUtf8(), {.newFileMode = 0644}); !written)
            logFailure(written.error());
    } else if (!enabled && (state == EntryState::Enabled || state == EntryState::OtherProgram)) {
        if (::unlink(QFile::encodeName(m_file).constData()) != 0 && errno != ENOENT)
            logFailure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return isEnabled() == enabled;
}

} // namespace velled
