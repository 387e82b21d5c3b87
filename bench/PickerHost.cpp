// The picker with 5,000 candidates from five sources, as the pill's popover shows it:
// what the whole program holds resident once the list is on screen, and the main
// thread's CPU time for opening the picker and for each typed letter (the loader's
// 150 ms wait is not work and is not counted). Run it on a display (xvfb-run) or with
// QT_QPA_PLATFORM=offscreen:
//   velled_picker_host [letters to type, default "rev"]
#include "BenchCandidates.h"
#include "core/SchemaDriftStore.h"
#include "core/TaskSource.h"
#include "picker/CandidateLoader.h"
#include "picker/PickerCandidateList.h"
#include "picker/PickerModel.h"
#include "picker/PickerView.h"
#include "platform/Clock.h"
#include "ui/VelledInputField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace velled;

namespace {

// Answers its share of the candidates whose title holds the typed text, as the sources do.
class ListSource final : public TaskSource {
public:
    ListSource(const QString& id, QList<TaskCandidate> all) : TaskSource(id, id), m_all(std::move(all)) {}
    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override
    {
        co_return SourceAuthorizationStatus::authorized;
    }
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override
    {
        QList<TaskCandidate> out;
        for (const TaskCandidate& c : m_all) {
            if (matching.isEmpty() || c.title.contains(matching, Qt::CaseInsensitive))
                out.append(c);
        }
        co_return out;
    }

private:
    QList<TaskCandidate> m_all;
};

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double residentMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Runs the event loop until the condition holds or five seconds pass.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Paints what is on screen now, as the next frame would.
void paintNow(QWidget* window)
{
    QCoreApplication::sendPostedEvents();
    window->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString letters = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rev");

    const QList<TaskCandidate> all = bench::candidates();
    std::vector<std::unique_ptr<ListSource>> sources;
    QList<TaskSource*> list;
    for (const QString& id : {QStringLiteral("apple-reminders"), QStringLiteral("notion"),
                              QStringLiteral("notion-page"), QStringLiteral("trello"), QStringLiteral("obsidian")}) {
        QList<TaskCandidate> own;
        for (const TaskCandidate& c : all) {
            if (c.sourceId == id)
                own.append(c);
        }
        sources.push_back(std::make_unique<ListSource>(id, own));
        list.append(sources.back().get());
    }

    SchemaDriftStore drift;
    PickerModel model(Clock::system(), &drift, {}, {});
    model.setSources(list);
    PickerView view(&model);
    const double before = residentMb("VmRSS");

    const auto loadedCount = [&] { return model.sourceSuggestions().size(); };
    double cpu = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    view.show();
    if (!runUntil([&] { return loadedCount() > 0 && view.candidateList()->rowCount() > 0; })) {
        std::fprintf(stderr, "picker host: nothing loaded\n");
        return 1;
    }
    paintNow(&view);
    const double openCpu = threadCpuMs() - cpu;
    const double openWall = wall.elapsed();
    std::printf("open: %lld candidates, %d rows; main thread %.1f ms CPU (%.0f ms wall)\n",
                static_cast<long long>(loadedCount()), view.candidateList()->rowCount(), openCpu, openWall);

    QString typed;
    double worstLetter = 0;
    for (const QChar letter : letters) {
        typed.append(letter);
        const qsizetype oldSize = model.sourceSuggestions().size();
        cpu = threadCpuMs();
        view.field()->setText(typed);
        emit view.field()->textEdited(typed);
        // The load for the new text has finished once the loader is idle again.
        QCoreApplication::processEvents();
        runUntil([&] { return !model.loader().isLoading(); });
        paintNow(&view);
        const double letterCpu = threadCpuMs() - cpu;
        worstLetter = std::max(worstLetter, letterCpu);
        std::printf("type \"%s\": %lld -> %lld candidates, %d rows; main thread %.1f ms CPU\n", qPrintable(typed),
                    static_cast<long long>(oldSize), static_cast<long long>(model.sourceSuggestions().size()),
                    view.candidateList()->rowCount(), letterCpu);
    }

    // Back to the whole list: the largest the picker gets.
    view.field()->setText(QString());
    emit view.field()->textEdited(QString());
    QCoreApplication::processEvents();
    runUntil([&] { return !model.loader().isLoading(); });
    paintNow(&view);
    std::printf("resident: %.1f MB before the list, %.1f MB with it on screen, peak %.1f MB\n", before,
                residentMb("VmRSS"), residentMb("VmHWM"));
    std::printf("worst: open %.1f ms, letter %.1f ms (goal: under 16 ms each, under 60 MB)\n", openCpu, worstLetter);
    return 0;
}
