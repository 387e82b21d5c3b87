// Fuzzes the line-preserving save of the settings file. The input is a file, then after
// its last "\n#edit\n" (its line break is not the file's) the changes, one a line:
//   -KEY            the key removed
//   +KEY=TVALUE     the key set to a value of kind T (see changeValue)
// KEY is percent-encoded UTF-8, or "#N": the Nth key the file holds (values and refused).
// Without "#edit" the whole input is the file and a few changes are made of its keys.
// A save is refused only for a reason the rule names, or writes what reads back (by our
// reader and by QSettings) as the file with the changes, every untouched line byte for byte;
// a change to what the file holds already writes nothing.
#include "SettingsChecks.h"

#include <QCoreApplication>
#include <QRect>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>

using namespace velled;
using velled::fuzz::checkSameAsQt;
using velled::fuzz::sameValue;

namespace {

using Changes = QMap<QString, std::optional<QVariant>>;

QString decoded(QByteArrayView text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toByteArray())); }

// The keys the file gives a line: its values and the keys it refuses.
QStringList keysOf(const ini::Parsed& parsed)
{
    QStringList keys = parsed.values.keys() + parsed.refused;
    keys.removeDuplicates();
    keys.sort();
    return keys;
}

// A value of the kind `kind` made of `text`.
QVariant changeValue(char kind, QByteArrayView text, const QVariant& held)
{
    switch (kind) {
    case 'i': return text.toByteArray().toLongLong();
    case 'b': return text == "1";
    case 'd': return text.toByteArray().toDouble();
    case 'y': return QByteArray::fromPercentEncoding(text.toByteArray());
    case 'l': {
        QStringList items;
        for (const QByteArray& item : text.toByteArray().split('|'))
            items.append(decoded(item));
        return items;
    }
    case 't': return QDateTime::fromMSecsSinceEpoch(text.toByteArray().toLongLong(), Qt::UTC);
    case 'z': return QDateTime::fromMSecsSinceEpoch(text.toByteArray().toLongLong(), QTimeZone("Europe/Berlin"));
    case 'r': return QRect(text.size(), -1, 2, 3);
    case 'm': return QVariantMap{{decoded(text), 1}}; // a kind the reader does not read
    case 'n': return QVariant();
    case 'e': return held; // what the file holds
    case 'v': return ini::valueFromText(text).value_or(QVariant(decoded(text)));
    default: return decoded(text);
    }
}

Changes changesOf(QByteArrayView text, const ini::Parsed& parsed)
{
    const QStringList keys = keysOf(parsed);
    Changes changes;
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        if (line.size() < 2 || (line[0] != '-' && line[0] != '+'))
            continue;
        const bool set = line[0] == '+';
        const qsizetype equals = set ? line.indexOf('=') : -1;
        if (set && equals < 0)
            continue;
        const QByteArray name = set ? line.sliced(1, equals - 1) : line.sliced(1);
        QString key = decoded(name);
        if (name.startsWith('#') && !keys.isEmpty())
            key = keys[qsizetype(name.sliced(1).toULongLong() % quint64(keys.size()))];
        if (!set) {
            changes.insert(key, std::nullopt);
            continue;
        }
        const QByteArray value = line.sliced(equals + 1);
        changes.insert(key, changeValue(value.isEmpty() ? 's' : value[0], value.isEmpty() ? QByteArrayView() : QByteArrayView(value).sliced(1),
                                        parsed.values.value(key)));
    }
    return changes;
}

// The file's own keys changed: its first set, its last removed, a key and a section added.
Changes defaultChanges(const ini::Parsed& parsed)
{
    Changes changes{{QStringLiteral("Velled.Fuzz.New"), QVariant(30)},
                    {QStringLiteral("Fuzz/Added"), QVariant(QStringLiteral("y"))}};
    const QStringList keys = keysOf(parsed);
    if (!keys.isEmpty()) {
        changes.insert(keys.last(), std::nullopt);
        changes.insert(keys.first(), QVariant(40));
    }
    return changes;
}

// The file's lines, each with its line break; a leading byte order mark is one of its own.
QList<QByteArray> physicalLines(QByteArrayView data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    if (data.startsWith("\xef\xbb\xbf")) {
        lines.append(data.first(3).toByteArray());
        start = 3;
    }
    for (qsizetype i = start; i < data.size(); ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n'))) {
            lines.append(data.sliced(start, i + 1 - start).toByteArray());
            start = i + 1;
        }
    }
    if (start < data.size())
        lines.append(data.sliced(start).toByteArray());
    return lines;
}

// The lines of `original` that `fewer` (it with some lines taken out) still holds.
QList<QByteArray> linesLeft(const QByteArray& original, QByteArrayView fewer)
{
    QList<QByteArray> left;
    for (const QByteArray& line : physicalLines(original)) {
        if (fewer.startsWith(line)) {
            left.append(line);
            fewer = fewer.sliced(line.size());
        }
    }
    return left;
}

// Every one of `lines` starts a line of `edited`, in order, byte for byte (a last line
// without its break may have gained one).
bool linesStayIn(const QList<QByteArray>& lines, const QByteArray& edited)
{
    const auto lineStart = [&](qsizetype i) {
        return i == 0 || edited[i - 1] == '\n' || edited[i - 1] == '\r' || (i == 3 && edited.startsWith("\xef\xbb\xbf"));
    };
    qsizetype at = 0;
    for (const QByteArray& line : lines) {
        qsizetype found = edited.indexOf(line, at);
        while (found >= 0 && !lineStart(found))
            found = edited.indexOf(line, found + 1);
        if (found < 0)
            return false;
        at = found + line.size();
    }
    return true;
}

// A key the file form gives back as it is, in a section of a plain name.
bool plainKey(const QString& key)
{
    const QStringList parts = key.split(u'/');
    if (parts.size() > 2 || (parts.size() == 2 && parts[0].compare(QLatin1String("general"), Qt::CaseInsensitive) == 0))
        return false;
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        return !part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-';
        });
    });
}

// What in `edited` breaks the rule for `original` with `changes`; nothing when it holds.
const char* brokenRule(const ini::Parsed& before, const ini::Parsed& after, const Changes& changes)
{
    if (after.noise && !before.noise)
        return "noise";
    QMap<QString, QVariant> expected = before.values;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (*it)
            expected.insert(it.key(), **it);
        else
            expected.remove(it.key());
    }
    if (after.values.keys() != expected.keys())
        return "keys";
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!sameValue(it.key(), after.values.value(it.key()), *it))
            return "values";
    }
    if (after.unread.size() != before.unread.size())
        return "unread lines";
    const bool refusedChanged = std::any_of(changes.keyBegin(), changes.keyEnd(),
                                            [&](const QString& key) { return before.refused.contains(key); });
    // A last line that ends in a backslash may take the break a save puts after it.
    const auto unbroken = [](QByteArray lines) { return lines.replace('\r', "").replace('\n', ""); };
    if (!refusedChanged && unbroken(after.damagedLines) != unbroken(before.damagedLines))
        return "damaged lines";
    for (const QString& key : before.refused) {
        if (!changes.contains(key) && !after.refused.contains(key))
            return "refused";
    }
    for (const QString& key : after.refused) {
        if (!changes.contains(key) && !before.refused.contains(key))
            return "newly refused";
    }
    return nullptr;
}

// The case at hand, told before a property fails.
void tell(const QByteArray& original, const Changes& changes, const QByteArray& edited)
{
    std::fprintf(stderr, "file:   %s\n", QByteArray(original).toPercentEncoding(" =[]\"\\;").constData());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        std::fprintf(stderr, "change: %s %s\n", qPrintable(it.key()), *it ? ini::valueText(**it).constData() : "(removed)");
    std::fprintf(stderr, "edited: %s\n", QByteArray(edited).toPercentEncoding(" =[]\"\\;").constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "velled_settings_edit_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.lastIndexOf("\n#edit\n");
    const QByteArray original = split < 0 ? input : input.first(split);
    if (original.size() > ini::kMaxFileBytes) {
        const auto saved = ini::checkedBytesToWrite({}, original, {{QStringLiteral("k"), QVariant(1)}});
        fuzz::check(!saved && saved.error().kind == ini::Refusal::Kind::tooLarge, "a file over the limit is refused as too large");
        return 0;
    }
    const ini::Parsed before = ini::parse(original);
    const Changes changes = split < 0 ? defaultChanges(before) : changesOf(QByteArrayView(input).sliced(split + 7), before);

    const QByteArray edited = ini::edit(original, changes);
    const auto saved = ini::checkedBytesToWrite({}, original, changes);
    const ini::Parsed after = ini::parse(edited);
    const char* broken = edited.size() > ini::kMaxFileBytes ? "too large" : brokenRule(before, after, changes);
    const auto check = [&](bool ok, const char* what) {
        if (!ok)
            tell(original, changes, edited);
        fuzz::check(ok, what);
    };

    // The changes that change something: a value the key does not hold, a key that goes.
    Changes effective;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const bool same = *it ? before.values.contains(it.key()) && sameValue(it.key(), before.values.value(it.key()), **it)
                              : !before.values.contains(it.key()) && !before.refused.contains(it.key());
        if (!same)
            effective.insert(it.key(), *it);
    }
    if (effective.isEmpty()) {
        check(edited == original, "a change to what the file holds writes nothing");
        check(saved.has_value(), "a change to what the file holds is not refused");
    }

    if (!saved) {
        if (saved.error().kind == ini::Refusal::Kind::tooLarge)
            check(edited.size() > ini::kMaxFileBytes, "refused as too large only when it is");
        else
            check(saved.error().kind == ini::Refusal::Kind::wouldNotReadBack, "no unkept damage without a path");
        if (!broken) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(saved.error().why));
            check(false, "refused only for a reason the rule names");
        }
        // Plain keys and values in a file read whole are written, unless a key goes into a
        // section the file gives no key while its last line is left open (it may find no place).
        const bool plain = before.readAsWritten() && std::all_of(changes.cbegin(), changes.cend(), [&](const auto& change) {
            return !change || ini::valueFromText(ini::valueText(*change)).has_value();
        }) && std::all_of(changes.keyBegin(), changes.keyEnd(), plainKey);
        const auto sectionOf = [](const QString& key) { return key.left(std::max<qsizetype>(key.indexOf(u'/'), 0)); };
        const bool newSection = std::any_of(changes.keyBegin(), changes.keyEnd(), [&](const QString& key) {
            const QStringList held = keysOf(before);
            return changes.value(key) && std::none_of(held.cbegin(), held.cend(), [&](const QString& k) { return sectionOf(k) == sectionOf(key); });
        });
        const bool openEnd = !ini::parse(original + "\n\n[fuzz-probe]\nk=1\n").values.contains(QStringLiteral("fuzz-probe/k"));
        if (plain && !(openEnd && newSection) && saved.error().kind != ini::Refusal::Kind::tooLarge) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(saved.error().why));
            check(false, "a plain save of a file read whole is written");
        }
        return 0;
    }
    check(*saved == edited, "what is saved is the edit");
    if (broken)
        std::fprintf(stderr, "broken: %s\n", broken);
    check(!broken, "what is saved reads as the file with the changes");
    check(ini::edit(edited, changes) == edited, "the same save again writes nothing");
    // Every line of a key not changed stays, byte for byte, in its order.
    Changes removals;
    for (auto it = effective.cbegin(); it != effective.cend(); ++it)
        removals.insert(it.key(), std::nullopt);
    check(linesStayIn(linesLeft(original, ini::edit(original, removals)), edited), "untouched lines stay byte for byte");
    check(!original.startsWith("\xef\xbb\xbf") || edited.startsWith("\xef\xbb\xbf"), "a byte order mark stays");
    if (before.readAsWritten()) {
        check(after.readAsWritten(), "a file read whole is read whole after a save");
        checkSameAsQt(edited, after);
    }
    return 0;
}
