/*
 * Runs a real pill view over a session store and a fake clock, and checks which face it shows,
 * what it reports to its host and where it takes the pointer. Tests change the store, let the
 * refresh run and then look at the face; input goes the other way, through mouse events that end
 * in callbacks. The rig records these callbacks in lists, which tests compare or clear between
 * steps. Animations hang on one global switch, off once a rig is built, so tests that turn it on
 * turn it off again at their end.
 */
#include "pill/PillView.h"

#include "PillTestSupport.h"
#include "pill/PillFaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace velled::test;
using namespace std::chrono_literals;

namespace {

// The callbacks write into the lists through this, so the view stands last among the members and
// is destroyed first, while the lists and the store it refers to still exist.
struct ViewRig : PillRig {
    QList<QSizeF> sizeReports;
    QStringList taps;
    QStringList drags;
    std::unique_ptr<PillView> view;

    explicit ViewRig(bool onboarding = false) { build(onboarding); }

    void build(bool onboarding = false)
    {
        view.reset();
        PillCallbacks callbacks;
        callbacks.onTap = [this] { taps << QStringLiteral("tap"); };
        callbacks.onPointTap = [this] { taps << QStringLiteral("point"); };
        callbacks.onDoubleTap = [this] { taps << QStringLiteral("double"); };
        callbacks.onContentSizeChange = [this](QSizeF s) { sizeReports << s; };
        callbacks.onDragChanged = [this](QSizeF t) { drags << QStringLiteral("drag %1,%2").arg(t.width()).arg(t.height()); };
        callbacks.onDragEnded = [this](QSizeF t) { drags << QStringLiteral("end %1,%2").arg(t.width()).arg(t.height()); };
        view = std::make_unique<PillView>(PillView::Dependencies{*store, modes, rhythm, clock()}, callbacks, onboarding);
        view->resize(391, 120);
        view->show();
        settle();
    }

    // A report of (0, 0) is no size but the request that the host measure again; real sizes come
    // as reports of their own.
    int zeroReports() const { return int(sizeReports.count(QSizeF(0, 0))); }
    QPoint faceCentre() const
    {
        PillFace* f = view->face();
        return f->mapTo(view.get(), f->contentRect().center().toPoint());
    }
};

TEST(PillView, ShowsTheFaceTheStoreCallsFor)
{
    ViewRig rig;
    FolvinStore& s = *rig.store;
    EXPECT_EQ(rig.view->faceKind(), PillFaceKind::idlePrompt);
    // The steps build on one another, so their order counts. Ping, pause suggestion and resume
    // suggestion are set without clearing the one before, which shows the rank: resume over pause
    // over ping over running.
    struct Step {
        const char* what;
        std::function<void()> act;
        PillFaceKind face;
    } steps[] = {
        {"idle break", [&] { s.beginIdlePause(); }, PillFaceKind::idleBreak},
        {"a task starts", [&] { s.start(QStringLiteral("Write")); }, PillFaceKind::running},
        {"a ping", [&] { s.setPingActiveFolvin(s.current()); }, PillFaceKind::ping},
        {"a pause suggestion hides the ping", [&] { s.setPauseSuggestedFolvin(s.current()); },
         PillFaceKind::pauseSuggestion},
        {"a resume suggestion hides the pause suggestion", [&] { s.setResumeSuggestedFolvin(s.current()); },
         PillFaceKind::resumeSuggestion},
        {"answered", [&] {
             // All three must go: with one left, its face would still cover the running task.
             s.setResumeSuggestedFolvin(std::nullopt);
             s.setPauseSuggestedFolvin(std::nullopt);
             s.setPingActiveFolvin(std::nullopt);
         }, PillFaceKind::running},
        {"done", [&] { s.done(std::nullopt); }, PillFaceKind::done},
        {"the finished task goes", [&] { rig.clock().advance(FolvinStore::doneDisplay); }, PillFaceKind::idlePrompt},
        {"another task", [&] { s.start(QStringLiteral("Read")); }, PillFaceKind::running},
        {"the day ends over it", [&] {
             s.endDay();
             rig.clock().advance(FolvinStore::dayCloseDelay);
         }, PillFaceKind::dayClosing},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_EQ(rig.view->faceKind(), step.face);
    }
}

// Renders each main face as the window system would show it and saves it beside the test
// binary (screenshots/pill-<face>.png) for a look by eye; a face that draws nothing fails.
TEST(PillView, DrawsEveryMainFace)
{
    ViewRig rig;
    FolvinStore& s = *rig.store;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Shot {
        const char* name;
        std::function<void()> act;
        PillFaceKind face;
    } shots[] = {
        {"idle-prompt", [] {}, PillFaceKind::idlePrompt},
        {"idle-break", [&] { s.beginIdlePause(); }, PillFaceKind::idleBreak},
        {"running", [&] {
             s.start(QStringLiteral("Write the quarterly report"));
             rig.clock().advance(std::chrono::minutes(17));
         }, PillFaceKind::running},
        {"paused", [&] { s.pause(PauseInterval::Kind::openEnded); }, PillFaceKind::running},
        {"ping", [&] {
             // The shot before left the task paused, so it is resumed before the ping.
             s.resume();
             s.setPingActiveFolvin(s.current());
         }, PillFaceKind::ping},
        {"pause-suggestion", [&] { s.setPauseSuggestedFolvin(s.current()); }, PillFaceKind::pauseSuggestion},
        {"resume-suggestion", [&] { s.setResumeSuggestedFolvin(s.current()); }, PillFaceKind::resumeSuggestion},
        {"done", [&] {
             s.setResumeSuggestedFolvin(std::nullopt);
             s.setPauseSuggestedFolvin(std::nullopt);
             s.setPingActiveFolvin(std::nullopt);
             s.done(std::nullopt);
         }, PillFaceKind::done},
        {"day-closing", [&] {
             // doneDisplay passes first, so the finished task is gone and the day ends from idle,
             // unlike in the face test above, where it ends over a running task.
             rig.clock().advance(FolvinStore::doneDisplay);
             s.endDay();
             rig.clock().advance(FolvinStore::dayCloseDelay);
         }, PillFaceKind::dayClosing},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        shot.act();
        settle();
        ASSERT_EQ(rig.view->faceKind(), shot.face);
        const QImage image = rig.view->grab().toImage();
        const QRect content = rig.view->face()->geometry();
        ASSERT_FALSE(content.isEmpty());
        int drawn = 0;
        // Walks the face in view coordinates and scales each point to the image, which is larger
        // on a high density display: at a ratio of 2, x = 100 in a 391 wide view reads column 200
        // of 782. The count thus stays in view pixels and can be held against the face's area.
        // QRect's bottom() and right() are inclusive, hence <=.
        for (int y = content.top(); y <= content.bottom(); ++y) {
            for (int x = content.left(); x <= content.right(); ++x)
                drawn += qAlpha(image.pixel(x * image.width() / rig.view->width(), y * image.height() / rig.view->height())) > 0;
        }
        // A tenth of the area is the floor: a face of 200 x 50 needs more than 1000 pixels that
        // are not fully transparent.
        EXPECT_GT(drawn, content.width() * content.height() / 10) << "the face draws almost nothing";
        EXPECT_TRUE(image.save(folder + QStringLiteral("/pill-%1.png").arg(QLatin1String(shot.name))));
        // These names fit: a cut text here means a width made for other fonts.
        const QChar ellipsis(0x2026);
        if (const auto* running = dynamic_cast<const RunningFace*>(rig.view->face())) {
            EXPECT_FALSE(running->shownName().endsWith(ellipsis)) << running->shownName().toStdString();
        }
        if (const auto* framed = dynamic_cast<const FramedFace*>(rig.view->face())) {
            EXPECT_FALSE(framed->shownText().endsWith(ellipsis)) << framed->shownText().toStdString();
        }
    }
}

TEST(PillView, AsksTheHostToMeasureWhenAWatchedValueChanges)
{
    ViewRig rig;
    FolvinStore& s = *rig.store;
    // build() ends in settle(), so the report is already in the list when the rig is ready.
    ASSERT_FALSE(rig.sizeReports.isEmpty()) << "the first face's size goes out once the view is up";
    EXPECT_EQ(rig.sizeReports.last(), rig.view->fittingSize());

    rig.sizeReports.clear();
    s.start(QStringLiteral("Write"));
    settle();
    EXPECT_EQ(rig.zeroReports(), 1);
    EXPECT_TRUE(rig.sizeReports.contains(rig.view->fittingSize())) << "and the new face's own size";

    // The same name again, paused neither before nor after: nothing to animate or measure.
    rig.sizeReports.clear();
    const QUuid before = s.current()->id;
    s.switchTo(QStringLiteral("Write"));
    settle();
    // Proves that a new session really took over. Otherwise the empty list below would say nothing
    // about equal names.
    ASSERT_NE(s.current()->id, before);
    EXPECT_TRUE(rig.sizeReports.isEmpty());
    EXPECT_EQ(static_cast<RunningFace*>(rig.view->face())->folvin().id, s.current()->id) << "the face still updates";

    // A subtask changes the Folvin but no watched value.
    s.addSubtask(QStringLiteral("Outline"));
    settle();
    EXPECT_TRUE(rig.sizeReports.isEmpty());

    s.pause(PauseInterval::Kind::openEnded);
    settle();
    EXPECT_EQ(rig.zeroReports(), 1);

    rig.sizeReports.clear();
    rig.view->setOnboardingMode(true);
    // Counted with no settle() between, so the request must leave within the call itself.
    EXPECT_EQ(rig.zeroReports(), 1) << "onboarding mode alone";
}

TEST(PillView, ADragOutlivesTheFaceItBeganOn)
{
    ViewRig rig;
    FolvinStore& s = *rig.store;
    s.start(QStringLiteral("Write"));
    rig.view->refresh();
    ASSERT_EQ(rig.view->faceKind(), PillFaceKind::running);
    const QPoint start = rig.faceCentre();
    mouse(rig.view.get(), QEvent::MouseButtonPress, start);
    mouse(rig.view.get(), QEvent::MouseMove, start + QPoint(20, 0));

    // A ping arrives mid-drag and replaces the face under the pointer.
    s.setPingActiveFolvin(s.current());
    rig.view->refresh();
    ASSERT_EQ(rig.view->faceKind(), PillFaceKind::ping);
    settle();
    // Drags are reported as the whole way from the press, not the last step: (30, 4) here, not
    // (10, 4). mouse() looks up the widget under the point afresh, so these events need not reach
    // the face that took the press.
    mouse(rig.view.get(), QEvent::MouseMove, start + QPoint(30, 4));
    mouse(rig.view.get(), QEvent::MouseButtonRelease, start + QPoint(30, 4));
    EXPECT_EQ(rig.drags, (QStringList{QStringLiteral("drag 20,0"), QStringLiteral("drag 30,4"),
                                      QStringLiteral("end 30,4")}));

    // The next press on the new face is a plain tap again.
    rig.drags.clear();
    click(rig.view.get(), rig.faceCentre());
    EXPECT_TRUE(rig.drags.isEmpty());
}

TEST(PillView, PingTicksPulseTheFaceForAMoment)
{
    ViewRig rig;
    FolvinStore& s = *rig.store;
    s.start(QStringLiteral("Write"));
    s.setPingActiveFolvin(s.current());
    s.setPingPulseTick(1);
    settle();
    ASSERT_EQ(rig.view->faceKind(), PillFaceKind::ping);
    EXPECT_DOUBLE_EQ(rig.view->pingPulseScale(), 1.08);
    EXPECT_DOUBLE_EQ(rig.view->face()->presentationScale(), 1.08);

    // Each tick has its own reset, and a later tick does not put off an earlier one. Tick 1 comes
    // at 0 ms and tick 2 at 100 ms; by 160 ms the first reset has taken the scale to 1.0, just 60
    // ms after tick 2, and by 260 ms the second has nothing left to change.
    rig.clock().advance(100ms);
    s.setPingPulseTick(2);
    settle();
    EXPECT_DOUBLE_EQ(rig.view->pingPulseScale(), 1.08);
    rig.clock().advance(60ms); // 0.16 s after the first tick
    EXPECT_DOUBLE_EQ(rig.view->pingPulseScale(), 1.0);
    EXPECT_DOUBLE_EQ(rig.view->face()->presentationScale(), 1.0);
    rig.clock().advance(100ms); // the second tick's own reset finds it at rest
    EXPECT_DOUBLE_EQ(rig.view->pingPulseScale(), 1.0);

    // The running face is not scaled by a tick.
    s.setPingActiveFolvin(std::nullopt);
    s.setPingPulseTick(3);
    settle();
    EXPECT_EQ(rig.view->faceKind(), PillFaceKind::running);
    EXPECT_DOUBLE_EQ(rig.view->face()->presentationScale(), 1.0);
}

TEST(PillView, BreathesOnlyWhatIsShown)
{
    ViewRig rig;
    Animations::setEnabled(true);
    // The rig's constructor turned animations off and built its view that way, so the view is
    // built anew once they are on.
    rig.build();
    FolvinStore& s = *rig.store;
    struct Step {
        const char* what;
        std::function<void()> act;
        bool breathing;
    } steps[] = {
        {"idle prompt", [] {}, true},
        {"running dot", [&] { s.start(QStringLiteral("Write")); }, true},
        {"paused: a still play mark", [&] { s.pause(PauseInterval::Kind::openEnded); }, false},
        {"running again", [&] { s.resume(); }, true},
        {"hidden", [&] { rig.view->hide(); }, false},
        {"shown", [&] { rig.view->show(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_EQ(rig.view->isBreathing(), step.breathing);
    }
    // The view goes while animations are still on. The switch is global, so it is turned off for
    // the tests that follow.
    rig.view.reset();
    Animations::setEnabled(false);
}

TEST(PillView, FaceChangesCrossFadeOnlyWhenAnimated)
{
    ViewRig rig;
    FolvinStore& s = *rig.store;
    Animations::setEnabled(true);
    s.start(QStringLiteral("Write"));
    settle();
    EXPECT_TRUE(rig.view->isTransitioning()) << "the idle prompt fades out from its snapshot";
    // settle() runs events without waiting for the fade to end, so the new face is caught part
    // way.
    EXPECT_LT(rig.view->face()->presentationOpacity(), 1.0);

    // Onboarding mode changes the face without an animation of the state.
    rig.view.reset();
    Animations::setEnabled(false);
    s.done(std::nullopt);
    rig.clock().advance(FolvinStore::doneDisplay);
    ViewRig idle;
    // Must follow the second rig, whose constructor turns animations off.
    Animations::setEnabled(true);
    idle.view->setOnboardingMode(true);
    EXPECT_EQ(idle.view->faceKind(), PillFaceKind::onboarding);
    // The mode is set on the view and the store stays as it was, so the face is swapped at once
    // even with animations on.
    EXPECT_FALSE(idle.view->isTransitioning());
    idle.view.reset();
    Animations::setEnabled(false);
}

TEST(PillView, TakesThePointerOnlyOnItsShapes)
{
    ViewRig rig;
    rig.store->start(QStringLiteral("Write"));
    settle();
    auto* face = static_cast<RunningFace*>(rig.view->face());
    const QRegion shape = rig.view->inputShape();
    const QPoint dot = face->mapTo(rig.view.get(), face->dotRect().center().toPoint());
    const QPoint name = face->mapTo(rig.view.get(), face->nameCapsuleRect().center().toPoint());
    EXPECT_TRUE(shape.contains(dot));
    EXPECT_TRUE(shape.contains(name));
    EXPECT_FALSE(shape.contains(QPoint(2, 2)));
    // Near the right edge at half height, (388, 60) in a view of 391 x 120: the empty room beside
    // the face is not part of the shape.
    EXPECT_FALSE(shape.contains(QPoint(rig.view->width() - 3, rig.view->height() / 2)));

    click(rig.view.get(), dot);
    click(rig.view.get(), QPoint(2, 2));
    // The dot answers with onPointTap alone, without onTap, and the click at (2, 2) adds nothing
    // though it was sent to the view directly.
    EXPECT_EQ(rig.taps, QStringList{QStringLiteral("point")});
}

TEST(PillView, OnboardingShowsItsHintInsteadOfTheIdleFaces)
{
    ViewRig rig(true);
    EXPECT_EQ(rig.view->faceKind(), PillFaceKind::onboarding);
    click(rig.view.get(), rig.faceCentre());
    EXPECT_EQ(rig.taps, QStringList{QStringLiteral("tap")});
    // Onboarding mode is still on here, yet a running task outranks it and its face replaces the
    // hint.
    rig.store->start(QStringLiteral("Write"));
    settle();
    EXPECT_EQ(rig.view->faceKind(), PillFaceKind::running);
}

} // namespace
