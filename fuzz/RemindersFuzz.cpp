// Fuzzes the reminder files: read, complete, read back. The input is a file, then after a
// NUL the done-note. A file that reads and is not recurring completes (unless a BEGIN or
// END line could be read two ways), the completed file reads back as the same reminder,
// completed, with the note after its notes, and differs from the original only in the
// completion's lines; so does a second completion of it. Nothing else completes.
#include "files/CalendarCodec.h"
#include "platform/ServiceFactories.h"
#include "support/ReminderCompletionCheck.h"

#include <QStringDecoder>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace velled;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

// The codec the reminders store uses: the service module's, opened before the first input
// so that libFuzzer sees the module's coverage from the start.
const CalendarCodec& calendarCodec()
{
    static const CalendarCodec* const codec = [] {
        const ServiceFactories* factories = serviceFactories();
        return factories && factories->calendarCodec ? factories->calendarCodec() : nullptr;
    }();
    check(codec != nullptr, "the service module offers its calendar codec");
    return *codec;
}

const QString kUnclear = QStringLiteral("a BEGIN or END line that does not read");

// Completes `bytes` read as `before` and checks the result; the completed file.
std::optional<QByteArray> completeAndCheck(const CalendarCodec& codec, const QByteArray& bytes,
                                           const CalendarTodo& before, const std::optional<QString>& note,
                                           const QDateTime& now)
{
    const auto completed = codec.completedTodo(bytes, now, note);
    if (!completed) {
        check(completed.error() == kUnclear, "only an unclear file is refused");
        return std::nullopt;
    }
    check(velled::test::differsOnlyInCompletion(bytes, *completed), "only the completion lines change");
    const auto after = codec.parseTodo(*completed);
    check(after.has_value(), "the completed file reads");
    check(after->uid == before.uid && after->summary == before.summary, "the same reminder");
    check(after->completed && !after->recurring, "completed");
    check(after->due == before.due && after->dueIsDate == before.dueIsDate && after->created == before.created,
          "the same dates");
    check(after->sequence == std::min(before.sequence + 1, std::numeric_limits<int>::max() - 1), "the next sequence");
    QString notes = before.description;
    if (note && !note->isEmpty()) {
        QString added = *note;
        added.remove(QChar(0));
        notes = notes.isEmpty() ? added : notes + QStringLiteral("\n\n") + added;
    }
    if (isUtf8(bytes))
        check(after->description == notes, "the notes, then the note");
    return *completed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    calendarCodec();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray bytes = nul < 0 ? input : input.left(nul);
    const std::optional<QString> note =
        nul < 0 ? std::nullopt : std::optional(QString::fromUtf8(input.mid(nul + 1)));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1797262200, QTimeZone::utc());
    const CalendarCodec& codec = calendarCodec();

    const auto before = codec.parseTodo(bytes);
    if (!before || before->recurring) {
        check(!codec.completedTodo(bytes, now, note), "what does not read, or recurs, is never completed");
        return 0;
    }
    const auto once = completeAndCheck(codec, bytes, *before, note, now);
    if (!once)
        return 0;
    const auto again = codec.parseTodo(*once);
    completeAndCheck(codec, *once, *again, std::nullopt, now.addSecs(60));
    return 0;
}
