// The picker with 5,000 candidates from five sources, as the pill's popover shows it:
// what the whole program holds resident once the list is on screen, and the main
// thread's CPU time for opening the picker and for each typed letter (the loader's
// 150 ms wait is not work and is not counted). As in the program, every opening builds
// a fresh picker in a fresh popover, and that counts as part of it; only what changed is
// painted after each step, as the next frame would. Run it on a display with a session bus
// (xvfb-run -a dbus-run-session -- ...) or with QT_QPA_PLATFORM=offscreen:
//   [PICKER_SOURCES_COPY=1] velled_picker_host [letters to type, default "rev"]
#include "BenchCandidates.h"
#include "core/SchemaDriftStore.h"
#include "core/TaskSource.h"
#include "picker/CandidateLoader.h"
#include "picker/PickerCandidateList.h"
#include "picker/PickerModel.h"
#include "picker/PickerView.h"
#include "platform/Clock.h"
#include "sources/obsidian/ObsidianSource.h"
#include "ui/Fonts.h"
#include "ui/PopoverHost.h"
#include "ui/VelledInputField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace velled;

namespace {

// Answers its share of the candidates whose title holds the typed text, as the vault
// source does from its cache: all of its list when nothing is typed, otherwise what the
// vault source's own filter gives. With PICKER_SOURCES_COPY=1 every answer is a fresh copy, the way the
// earlier figures were taken.
double threadCpuMs();
// The main thread's CPU time spent inside the sources' answers since the last reset.
double sourcesMs = 0;

class ListSource final : public TaskSource {
public:
    ListSource(const QString& id, QList<TaskCandidate> all) : TaskSource(id, id), m_all(std::move(all)) {}
    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override
    {
        co_return SourceAuthorizationStatus::authorized;
    }
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override
    {
        static const bool copies = qEnvironmentVariableIsSet("PICKER_SOURCES_COPY");
        if (matching.isEmpty() && !copies)
            co_return QList<TaskCandidate>(m_all); // shared, not copied
        const double start = threadCpuMs();
        QList<TaskCandidate> out;
        if (matching.isEmpty()) {
            for (const TaskCandidate& c : m_all)
                out.append(c);
        } else {
            out = ObsidianSource::filterCandidates(m_all, matching);
        }
        sourcesMs += threadCpuMs() - start;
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

// Times every event the main thread handles, outermost deliveries only: the sum is the
// work of a step (waiting in the event loop is not counted) and the longest one is the
// longest the interface stood still.
class TimedApp final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double start = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double spent = threadCpuMs() - start;
        work += spent;
        longest = std::max(longest, spent);
        return handled;
    }
    void reset()
    {
        work = 0;
        longest = 0;
    }
    // Work done outside the event loop, timed as one event (the tap that opens the picker).
    template <typename F>
    void asOneEvent(F work_)
    {
        const double start = threadCpuMs();
        ++m_depth;
        work_();
        --m_depth;
        const double spent = threadCpuMs() - start;
        work += spent;
        longest = std::max(longest, spent);
    }
    double work = 0;
    double longest = 0;

private:
    int m_depth = 0;
};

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

// Paints what changed on screen now, as the next frame would: the parts of the window
// marked for repainting, not the whole of it.
void paintNow(QWidget* window)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

} // namespace

int main(int argc, char** argv)
{
    TimedApp app(argc, argv);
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
    QLabel pill(QStringLiteral("Write the report  24:59"));
    pill.setFont(Fonts::system(12.5, Fonts::Weight::Medium));
    PopoverHost* host = nullptr;
    PickerModel* model = nullptr;
    PickerView* view = nullptr;
    // What the pill's tap does: a new model and view, in the picker's window.
    const auto openPicker = [&] {
        app.asOneEvent([&] {
            model = new PickerModel(Clock::system(), &drift, PickerActions{}, PickerModel::Options{});
            model->setSources(list);
            view = new PickerView(model);
            model->setParent(view);
            host = new PopoverHost(view);
            host->showRelativeTo(&pill, QRect(0, 0, pill.width(), pill.height()));
        });
    };
    const auto settle = [&] {
        QCoreApplication::processEvents();
        runUntil([&] { return !model->loader().isLoading(); });
        paintNow(host);
    };

    // The work of a step: the event handlers and the paint that shows its result.
    const auto report = [&](const QString& what) {
        std::printf("%-12s %5lld candidates, %4d rows: main thread %6.1f ms CPU in all (sources' answers %5.1f), "
                    "longest event %5.1f ms\n",
                    qPrintable(what), static_cast<long long>(model->loader().candidateCount()),
                    view->candidateList()->rowCount(), app.work, sourcesMs, app.longest);
        return app.work;
    };

    // In the program the pill has painted its text before the picker first opens, so the
    // process's first window and fonts are paid by then; a small text window stands in. And
    // two seconds after the launch it lays a picker out off screen in its popover, as here.
    if (!qEnvironmentVariableIsSet("PICKER_COLD")) {
        pill.show();
        paintNow(&pill);
        QCoreApplication::processEvents();
        PickerModel warmModel(Clock::system(), &drift, PickerActions{}, PickerModel::Options{});
        PopoverHost warm(new PickerView(&warmModel));
        warm.layout()->activate();
        warm.adjustSize();
        QImage image(warm.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        warm.render(&image);
    }
    const double before = residentMb("VmRSS");

    app.reset();
    sourcesMs = 0;
    openPicker();
    if (!runUntil([&] { return view->candidateList()->rowCount() > 0; })) {
        std::fprintf(stderr, "picker host: nothing loaded\n");
        return 1;
    }
    settle();
    const double open = report(QStringLiteral("open"));

    QString typed;
    double worstLetter = 0;
    for (const QChar letter : letters) {
        typed.append(letter);
        app.reset();
        sourcesMs = 0;
        view->field()->setText(typed);
        emit view->field()->textEdited(typed);
        settle();
        worstLetter = std::max(worstLetter, report(QStringLiteral("type \"%1\"").arg(typed)));
    }

    // Back to the whole list: the largest the picker gets.
    view->field()->setText(QString());
    emit view->field()->textEdited(QString());
    settle();

    // Closed and opened again, as the popover is during the day: a fresh picker again,
    // with the process's caches warm from the first.
    QPointer<PopoverHost> closing = host;
    host->dismiss();
    runUntil([&] { return !closing || !closing->isOpen(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    app.reset();
    sourcesMs = 0;
    openPicker();
    runUntil([&] { return view->candidateList()->rowCount() > 0; });
    settle();
    const double reopen = report(QStringLiteral("open again"));
    std::printf("resident: %.1f MB before the list, %.1f MB with it on screen, peak %.1f MB\n", before,
                residentMb("VmRSS"), residentMb("VmHWM"));
    std::printf("worst: open %.1f ms, open again %.1f ms, letter %.1f ms (goal: under 16 ms each, under 60 MB)\n",
                open, reopen, worstLetter);
    return 0;
}
