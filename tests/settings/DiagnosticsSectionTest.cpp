/*
 * Checks the diagnostics section from its health line to the report sheet it opens. A rig holds
 * the anomaly log, a fake clock and the section in a shown window; tests record anomalies or click
 * buttons and then read the texts back. Report building is replaced by a counter whose text tells
 * which build is on show. Mail goes either to a coroutine the test answers for or through the
 * desktop's xdg-open, for which the last test sets up a temporary home with its own mail program
 * and restores the environment afterwards.
 */
#include "settings/DiagnosticsSection.h"

#include "diagnostics/AnomalyLog.h"
#include "platform/SchemeHandler.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

// Only the date matters to the tests; each event gets its own id.
AnomalyEvent anomalyAt(const QDateTime& date)
{
    return AnomalyEvent{QUuid::createUuid(), AnomalyEvent::Kind::memorySpike, date, QStringLiteral("spike"), {}};
}

// The order of the members matters: the log needs the clock and the folder, and the window comes
// after all that the section refers to. The window is the section's parent and deletes it, so on
// the way out the section is gone before the log and the clock. The section pointer itself owns
// nothing.
struct Rig {
    test::TempDir dir;
    test::FakeClock clock;
    AnomalyLog log{clock, dir.path()};
    int reportsBuilt = 0;
    QList<QUrl> opened;
    bool mailHandler = true;
    QWidget window;
    DiagnosticsSection* section = nullptr;

    // Stands in for the desktop: notes the link and gives the answer set in mailHandler. It awaits
    // nothing, so it is finished within the click and the sheet's text can be checked straight
    // afterwards.
    QCoro::Task<bool> openMail(QUrl url)
    {
        opened.append(url);
        co_return mailHandler;
    }

    // With the desktop's own mail program, or one the test answers for. The desktop's
    // opener gets longer than its usual grace: on a busy machine a failing one can take
    // that long, and would count as a program still opening the draft.
    explicit Rig(bool desktopMail = false)
    {
        Animations::setEnabled(false);
        std::function<QCoro::Task<bool>(QUrl)> mail;
        if (desktopMail)
            mail = [](QUrl url) { return openMailLink(std::move(url), 8s); };
        else
            mail = [this](QUrl url) { return openMail(url); };
        // The callbacks hold this, so a Rig has to stay where it was built.
        section = new DiagnosticsSection({.anomalyLog = log,
                                          .clock = clock,
                                          .buildReport =
                                              [this] {
                                                  // The number in the text shows how often a report
                                                  // was built, and the anomaly count shows when:
                                                  // "report 2 with 1 anomalies" is the second build,
                                                  // made after one event was recorded.
                                                  ++reportsBuilt;
                                                  return QStringLiteral("report %1 with %2 anomalies")
                                                      .arg(reportsBuilt)
                                                      .arg(log.recent().size());
                                              },
                                          .openMail = std::move(mail)},
                                         &window);
        window.resize(600, 300);
        window.show();
    }
};

// Sets environment variables for a while and puts them back.
class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    // A copy would put the same variables back a second time, possibly over a newer value.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    ~EnvironmentOverride()
    {
        // Values go back in the order they were saved, so a name is to be set or unset only once
        // per object; a later entry for it would put back the value in between.
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    void set(const char* name, const QString& value)
    {
        // Before the change, or the new value would be saved as the old one.
        remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name)
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one. The
        // nullopt keeps them apart, so that a variable that was unset is removed again instead of
        // being left empty.
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }

    // Holds the name's pointer, not a copy, so names must outlive the object; string literals do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace

TEST(DiagnosticsSection, HealthLineFollowsTheAnomalyLog)
{
    // A fixed time, so the ages below do not depend on when the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    const struct {
        int count;
        qint64 newestAgeSecs;
        const char* text;
        bool orange;
    } cases[] = {
        {0, 0, "App health: looking good", false},
        {1, 42, "1 anomaly recorded 42 sec. ago", true},
        {2, 3 * 60 + 5, "2 anomalies, newest 3 min. ago", true},
        {200, 2 * 3600, "200 anomalies, newest 2 hr. ago", true},
        {3, 3 * 86400, "3 anomalies, newest 3 days ago", true},
    };
    for (const auto& c : cases) {
        QList<AnomalyEvent> recent;
        // Oldest first, 10 s apart, with the last one exactly at the newest age. For two events
        // and 185 s the ages are 195 and 185, and the line must use the 185: 3 whole minutes, the
        // 5 s dropped. With a count of 0 nothing is added.
        for (int i = 0; i < c.count; ++i)
            recent.append(anomalyAt(now.addSecs(-c.newestAgeSecs - (c.count - 1 - i) * 10)));
        const HealthLine line = healthLine(recent, now);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        // Orange is told by red being stronger than green, which leaves the exact shade free to
        // change.
        EXPECT_EQ(line.dot.red() > line.dot.green(), c.orange) << c.text;
    }

    // Live: a new anomaly turns the section orange at once.
    Rig rig;
    EXPECT_EQ(rig.section->healthText(), QStringLiteral("App health: looking good"));
    // The fake clock stands still, so the event stays exactly 5 s old. The text is read with no
    // event loop run in between.
    rig.log.record(anomalyAt(rig.clock.now().addSecs(-5)));
    EXPECT_EQ(rig.section->healthText(), QStringLiteral("1 anomaly recorded 5 sec. ago"));
    EXPECT_GT(rig.section->dotColor().red(), rig.section->dotColor().green());
}

TEST(DiagnosticsSection, ReportSheetCopiesAndMailsWhatItShows)
{
    Rig rig;
    QTest::mouseClick(rig.section->reportButton(), Qt::LeftButton);
    DiagnosticReportSheet* sheet = rig.section->reportSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), QSize(560, 480));
    EXPECT_EQ(sheet->reportText(), QStringLiteral("report 1 with 0 anomalies"));

    // Built once per showing: a new anomaly does not change the open sheet.
    rig.log.record(anomalyAt(rig.clock.now()));
    EXPECT_EQ(sheet->reportText(), QStringLiteral("report 1 with 0 anomalies"));

    QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("report 1 with 0 anomalies"));
    // This starts the 2 s that the mail line below runs into.
    EXPECT_EQ(sheet->transientText(), QStringLiteral("Copied"));

    // Send 1.5 s later, by Return: the copy's clearing still ends the mail line at 2 s.
    rig.clock.advance(1500ms);
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_EQ(rig.opened.size(), 1);
    // Compared in encoded form, so that the spaces in the subject and body are seen to be escaped.
    // The body begins with the same report that is on show.
    EXPECT_TRUE(rig.opened[0].toEncoded().startsWith("mailto:support@velled.app?subject=Velled%20Diagnostic%20Report&body=report%201"));
    EXPECT_EQ(sheet->transientText(), QStringLiteral("Mail draft opened"));
    rig.clock.advance(500ms);
    EXPECT_TRUE(sheet->transientText().isEmpty());

    // No mail program: the sheet says so instead of claiming a draft.
    rig.mailHandler = false;
    // The opener is still called here; it is its answer of false that changes the line.
    QTest::mouseClick(sheet->mailButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->transientText(), QStringLiteral("No mail app found"));
    rig.clock.advance(2000ms);
    EXPECT_TRUE(sheet->transientText().isEmpty());

    // Ctrl+Escape closes; opening again builds a fresh report with what came since.
    QTest::keyClick(sheet, Qt::Key_Escape, Qt::ControlModifier);
    // Gives the sheet a chance to finish closing before the section is asked about it.
    QApplication::processEvents();
    EXPECT_FALSE(rig.section->showingReport());
    QTest::mouseClick(rig.section->reportButton(), Qt::LeftButton);
    // Asked of the section again, because the earlier pointer belongs to the sheet that was
    // closed.
    ASSERT_TRUE(rig.section->reportSheet());
    // The one anomaly is the event recorded while the first sheet was open.
    EXPECT_EQ(rig.section->reportSheet()->reportText(), QStringLiteral("report 2 with 1 anomalies"));
}

// "Send via Mail" through the desktop: the mail program its mimeapps.list names, started
// by xdg-open, from real entries in temporary XDG folders.
TEST(DiagnosticsSection, SendViaMailSaysADraftOpenedOnlyWhenTheDesktopsMailProgramTookIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        GTEST_SKIP() << "xdg-open is not installed (scripts/setup-deps installs xdg-utils)";
    const struct {
        const char* name;
        std::optional<int> programExit; // none: no mail program at all
        const char* line;
    } cases[] = {
        {"a mail program", 0, "Mail draft opened"},
        {"no mail program", std::nullopt, "No mail app found"},
        {"a mail program that fails", 1, "No mail app found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the environment and the rig, so it outlives them: the rig goes first,
        // then the variables are restored, and only then is the folder removed.
        test::TempDir system;
        EnvironmentOverride env;
        // Only this test's folders: the machine's own mail program stays out of it.
        env.set("XDG_DATA_DIRS", system.file(QStringLiteral("share")));
        env.set("XDG_CONFIG_DIRS", system.file(QStringLiteral("etc")));
        // A home of its own per case, so no case meets the entry an earlier one wrote.
        env.set("XDG_DATA_HOME", system.file(QStringLiteral("data-home")));
        env.set("XDG_CONFIG_HOME", system.file(QStringLiteral("config-home")));
        // xdg-open chooses a desktop's own opener by this name; the session running the test must
        // not steer it away from the entries written here.
        env.unset("XDG_CURRENT_DESKTOP");
        // xdg-open asks for a link's program only where there is a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            env.set("DISPLAY", QStringLiteral(":31"));
        // Written by the mail program itself, so it shows whether the program was really started
        // and with which link.
        const QString received = system.file(QStringLiteral("received"));
        // Asks whether there is a program, not whether it succeeds: an exit code of 0 is a value
        // too and enters this branch.
        if (c.programExit) {
            // The script notes its first argument and only then exits with the case's code, so a
            // failing program leaves the link behind as well. The %s belongs to the shell's
            // printf; arg() fills only %1 and %2.
            const QString program = system.write(
                QStringLiteral("bin/mail-program"),
                QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n").arg(received).arg(*c.programExit).toUtf8());
            // Without the execute bit the script could not be started, and the case would turn
            // into one of no program.
            QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
            const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
            QDir().mkpath(dataHome + QStringLiteral("/applications"));
            QDir().mkpath(configHome);
            QFile entryFile(dataHome + QStringLiteral("/applications/velled-test-mail.desktop"));
            ASSERT_TRUE(entryFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The %u is where the link is passed, and the MimeType line declares that the program
            // takes mailto links.
            entryFile.write("[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" + QFile::encodeName(program)
                            + " %u\nMimeType=x-scheme-handler/mailto;\n");
            // Closed here so the entry is fully on disk for the other processes; the list below is
            // closed when its block ends.
            entryFile.close();
            QFile mimeApps(configHome + QStringLiteral("/mimeapps.list"));
            ASSERT_TRUE(mimeApps.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Names the entry by its file name, so this has to match the desktop file written
            // above.
            mimeApps.write("[Default Applications]\nx-scheme-handler/mailto=velled-test-mail.desktop\n");
        }

        // Only now, with the folders and variables in place: the started processes inherit the
        // environment as it is at that moment.
        Rig rig(true);
        QTest::mouseClick(rig.section->reportButton(), Qt::LeftButton);
        DiagnosticReportSheet* sheet = rig.section->reportSheet();
        ASSERT_TRUE(sheet);
        QTest::mouseClick(sheet->mailButton(), Qt::LeftButton);
        // Real processes run here, outside the fake clock, so the answer has to be waited for. The
        // line stays empty until then.
        ASSERT_TRUE(test::waitUntil([&] { return !sheet->transientText().isEmpty(); }));
        EXPECT_EQ(sheet->transientText(), QString::fromUtf8(c.line));
        // Holds for the failing program too: it was given the whole link, and only its exit code
        // makes the sheet say that no mail app was found.
        if (c.programExit) {
            EXPECT_TRUE(system.read(QStringLiteral("received"))
                            .startsWith("mailto:support@velled.app?subject=Velled%20Diagnostic%20Report&body=report%201"))
                << system.read(QStringLiteral("received")).constData();
        } else {
            EXPECT_FALSE(QFile::exists(received));
        }
    }
}
