/*
 * Builds pill faces as windows of their own and compares their sizes, cut labels, pointer reports
 * and rhythm drawing with expected values. FaceRig makes a face from a kind and an optional
 * Folvin, shows it, and writes its signals into one ordered list of strings, so a test checks both
 * what was reported and that nothing else was. Tests advance the rig's clock by hand, while the
 * ticker in the rhythm test is a QTimer and runs in real time. Rhythm mode and work phase belong
 * to the rig, so they outlast a face that is replaced.
 */
#include "pill/PillFaces.h"

#include "PillTestSupport.h"
#include "ui/Fonts.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velled;
using namespace velled::test;
using namespace std::chrono_literals;

namespace {

// The expected capsule widths are compared exactly, so this has to use the same font, weight and
// rounding up as the running face does when it measures a name.
double nameWidth(const QString& name)
{
    return std::ceil(QFontMetricsF(Fonts::system(12.5, Fonts::Weight::Medium)).horizontalAdvance(name));
}

// One face as its own window, with every report it makes written down.
struct FaceRig : PillRig {
    // Owned by the derived struct, so it is destroyed before the PillRig base that holds the
    // clock, modes and rhythm it was made with.
    std::unique_ptr<PillFace> face;
    // Grows in the order the signals arrive and is not emptied by make(); a test that compares
    // twice clears it in between.
    QStringList reports;

    // Calling this again replaces the face: the new one is built first, then the old one is
    // deleted, so pointers from an earlier call dangle. The lambdas capture this, so the rig must
    // stay where it was created.
    PillFace* make(const PillFaceChoice& choice)
    {
        face.reset(makePillFace(choice, {clock(), modes, rhythm}));
        face->resize(face->sizeHint());
        face->show();
        QObject::connect(face.get(), &PillFace::tapped, [this] { reports << QStringLiteral("tap"); });
        QObject::connect(face.get(), &PillFace::pointTapped, [this] { reports << QStringLiteral("point"); });
        QObject::connect(face.get(), &PillFace::doubleTapped, [this] { reports << QStringLiteral("double"); });
        QObject::connect(face.get(), &PillFace::dragChanged, [this](QSizeF t) {
            // QString::arg prints a whole double without decimals, so a translation of (0, 12)
            // becomes "drag 0,12", the form the drag cases expect.
            reports << QStringLiteral("drag %1,%2").arg(t.width()).arg(t.height());
        });
        QObject::connect(face.get(), &PillFace::dragEnded, [this](QSizeF t) {
            reports << QStringLiteral("end %1,%2").arg(t.width()).arg(t.height());
        });
        return face.get();
    }
    PillFace* running(const Folvin& f) { return make({PillFaceKind::running, f}); }

    // The dot takes the first 24 points of the content, so 12 in from the left edge at half height
    // is its middle.
    QPoint dot() const
    {
        const QRectF c = face->contentRect();
        return QPointF(c.left() + 12, c.center().y()).toPoint();
    }
    // Measured from the right edge, so the point stays on the capsule however wide the label makes
    // the face. On faces without a dot it is simply a point inside the content.
    QPoint capsule() const
    {
        const QRectF c = face->contentRect();
        return QPointF(c.right() - 12, c.center().y()).toPoint();
    }
    // A point by the window's top left corner, inside the window but outside the content, where a
    // click must report nothing.
    QPoint margin() const { return {3, 3}; }
};

// The capsule is the name's width, capped at 260, plus 20 of padding. With 24 for the dot and a
// gap of 7, the longest name gives 24 + 7 + 280 = 311, the widest content there is.
TEST(PillFaces, NameCapsuleFitsTheNameUpTo260)
{
    const QString longName = QStringLiteral("A task name that is far too long to fit into the pill under the menu bar");
    // Stops the test if the font makes the long name fit, since the 280 case and the cut below
    // would then prove nothing.
    ASSERT_GT(nameWidth(longName), 260);
    struct Case {
        const char* what;
        QString name;
        double capsule;
    } cases[] = {
        {"short name: text plus 20", QStringLiteral("Write"), nameWidth(QStringLiteral("Write")) + 20},
        {"empty name: the padding alone", QString(), 20},
        {"long name: 260 plus padding", longName, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaceRig rig;
        // The cast is unchecked: it relies on the running kind always yielding a RunningFace.
        auto* face = static_cast<RunningFace*>(rig.running(PillRig::folvin(c.name)));
        EXPECT_DOUBLE_EQ(face->nameCapsuleRect().width(), c.capsule);
        EXPECT_EQ(face->contentSize(), QSizeF(24 + 7 + c.capsule, 28));
        EXPECT_EQ(face->sizeHint().height(), 28 + 2 * PillFace::kMargin);
    }
    FaceRig rig;
    auto* face = static_cast<RunningFace*>(rig.running(PillRig::folvin(longName)));
    // 0x2026 is the ellipsis. It counts towards the limit, so the cut name together with it must
    // still fit into 260.
    EXPECT_TRUE(face->shownName().endsWith(QChar(0x2026))) << face->shownName().toStdString();
    EXPECT_LE(nameWidth(face->shownName()), 260);
}

// The label is put together first and cut afterwards, so a long name pushes out the fixed words
// after it instead of being shortened in front of them.
TEST(PillFaces, FramedFacesCutTheWholeLabelAtTheEnd)
{
    const QString longName = QStringLiteral("Prepare the slides for the quarterly review with the whole team");
    struct Case {
        PillFaceKind kind;
        QString whole;
        QString tail;
    } cases[] = {
        {PillFaceKind::resumeSuggestion, QStringLiteral("Back to ") + longName + QStringLiteral("?"),
         QStringLiteral("?")},
        {PillFaceKind::pauseSuggestion, longName + QStringLiteral(". Break?"), QStringLiteral(". Break?")},
        {PillFaceKind::ping, QStringLiteral("Still on ") + longName + QStringLiteral("?"), QStringLiteral("?")},
        {PillFaceKind::done, longName, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whole.toStdString());
        FaceRig rig;
        auto* face = static_cast<FramedFace*>(rig.make({c.kind, PillRig::folvin(longName)}));
        EXPECT_EQ(face->text(), c.whole);
        EXPECT_DOUBLE_EQ(face->contentSize().width(), PillFace::kMaxContentWidth);
        EXPECT_EQ(face->contentSize().height(), 28);
        EXPECT_TRUE(face->shownText().endsWith(QChar(0x2026)));
        // Every string ends with the empty string, so the check would fail for the done face,
        // which has no fixed end.
        if (!c.tail.isEmpty()) {
            EXPECT_FALSE(face->shownText().endsWith(c.tail)) << "the fixed end goes with the cut";
        }
    }
    // A short label is shown whole and the face is only as wide as it.
    FaceRig rig;
    auto* face = static_cast<FramedFace*>(rig.make({PillFaceKind::pauseSuggestion, PillRig::folvin(QStringLiteral("Mail"))}));
    EXPECT_EQ(face->shownText(), QStringLiteral("Mail. Break?"));
    EXPECT_LT(face->contentSize().width(), PillFace::kMaxContentWidth);
}

TEST(PillFaces, OnboardingCapsuleIsAFixedSize)
{
    FaceRig rig;
    PillFace* face = rig.make({PillFaceKind::onboarding, std::nullopt});
    EXPECT_EQ(face->contentSize(), QSizeF(116, 24));
    // The empty part of the capsule beside the text takes the tap too.
    const QRectF c = face->contentRect();
    click(face, QPointF(c.left() + 6, c.center().y()).toPoint());
    click(face, rig.margin());
    // Of the two clicks, the one 6 points in from the left edge gives the single tap and the one
    // in the margin adds nothing.
    EXPECT_EQ(rig.reports, QStringList{QStringLiteral("tap")});
}

// The running face appears with its dot alone, because a tap on its name is held back for a
// possible second tap. The other reports are expected at once, without advancing the clock.
TEST(PillFaces, TapsReachTheirCallbacksAndTheMarginTakesNone)
{
    struct Case {
        const char* what;
        PillFaceKind kind;
        bool onDot;
        QStringList reports;
    } cases[] = {
        {"idle prompt dot", PillFaceKind::idlePrompt, true, {QStringLiteral("point")}},
        {"idle prompt capsule", PillFaceKind::idlePrompt, false, {QStringLiteral("tap")}},
        {"idle break dot", PillFaceKind::idleBreak, true, {QStringLiteral("point")}},
        {"idle break capsule", PillFaceKind::idleBreak, false, {QStringLiteral("tap")}},
        {"running dot", PillFaceKind::running, true, {QStringLiteral("point")}},
        {"ping", PillFaceKind::ping, false, {QStringLiteral("tap")}},
        {"resume suggestion", PillFaceKind::resumeSuggestion, false, {QStringLiteral("tap")}},
        {"pause suggestion", PillFaceKind::pauseSuggestion, false, {QStringLiteral("tap")}},
        {"finished task takes no tap", PillFaceKind::done, false, {}},
        {"day's close takes no tap", PillFaceKind::dayClosing, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaceRig rig;
        PillFace* face = rig.make({c.kind, PillRig::folvin(QStringLiteral("Mail"))});
        click(face, c.onDot ? rig.dot() : rig.capsule());
        // The list is compared only after all three clicks, so a report from the margin or the
        // corner would show up as an extra entry.
        click(face, rig.margin());
        // Just outside the capsule's rounded end, inside its bounding box.
        const QRectF content = face->contentRect();
        click(face, QPointF(content.right() - 1, content.top() + 1).toPoint());
        EXPECT_EQ(rig.reports, c.reports);
    }
}

// A single tap on the name is reported only after the double click interval has passed on the
// rig's clock; a second tap within it turns the pair into one double tap.
TEST(PillFaces, NameTapWaitsForASecondTap)
{
    FaceRig rig;
    rig.running(PillRig::folvin(QStringLiteral("Write")));
    click(rig.face.get(), rig.capsule());
    EXPECT_TRUE(rig.reports.isEmpty()) << "a second tap may still come";
    rig.clock().advance(std::chrono::milliseconds(QApplication::doubleClickInterval()));
    EXPECT_EQ(rig.reports, QStringList{QStringLiteral("tap")});

    rig.reports.clear();
    doubleClick(rig.face.get(), rig.capsule());
    // Gives a wrongly kept single tap time to appear: the double tap must have cancelled it, not
    // merely come first.
    rig.clock().advance(2s);
    EXPECT_EQ(rig.reports, QStringList{QStringLiteral("double")});

    // A double click on the dot is two dot taps.
    rig.reports.clear();
    doubleClick(rig.face.get(), rig.dot());
    EXPECT_EQ(rig.reports, (QStringList{QStringLiteral("point"), QStringLiteral("point")}));
}

// A drag starts once the pointer is 12 points or more from the press. Each report carries the
// whole translation since the press, not the last step, and the end repeats the final one.
TEST(PillFaces, DragsStartAfterTwelvePoints)
{
    struct Case {
        const char* what;
        PillFaceKind kind;
        QPoint move;
        QStringList reports;
    } cases[] = {
        {"11 points is still a tap", PillFaceKind::idlePrompt, {11, 0}, {QStringLiteral("tap")}},
        {"12 points is a drag", PillFaceKind::idlePrompt, {0, 12},
         {QStringLiteral("drag 0,12"), QStringLiteral("end 0,12")}},
        {"left and down", PillFaceKind::ping, {-30, 10},
         {QStringLiteral("drag -15,5"), QStringLiteral("drag -30,10"), QStringLiteral("end -30,10")}},
        {"a finished task can be dragged", PillFaceKind::done, {40, 0},
         {QStringLiteral("drag 20,0"), QStringLiteral("drag 40,0"), QStringLiteral("end 40,0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaceRig rig;
        PillFace* face = rig.make({c.kind, PillRig::folvin(QStringLiteral("Mail"))});
        const QPoint start = rig.capsule();
        // The press and both moves use absolute positions. For {-30, 10} the first move is already
        // {-15, 5}, about 15.8 away, so it reports; for {0, 12} it is {0, 6} and stays silent.
        mouse(face, QEvent::MouseButtonPress, start);
        // A first move short of the threshold reports nothing unless the second passes it.
        mouse(face, QEvent::MouseMove, start + c.move / 2);
        mouse(face, QEvent::MouseMove, start + c.move);
        mouse(face, QEvent::MouseButtonRelease, start + c.move);
        EXPECT_EQ(rig.reports, c.reports);
    }
}

TEST(PillFaces, HoverOverTheDotShowsThePointingHand)
{
    FaceRig rig;
    PillFace* face = rig.make({PillFaceKind::idlePrompt, std::nullopt});
    hover(face, rig.dot());
    EXPECT_TRUE(face->isPointHovered());
    EXPECT_EQ(face->cursor().shape(), Qt::PointingHandCursor);
    // Leaving the dot for the capsule has to undo both the flag and the cursor, although the
    // pointer is still on the face.
    hover(face, rig.capsule());
    EXPECT_FALSE(face->isPointHovered());
    EXPECT_EQ(face->cursor().shape(), Qt::ArrowCursor);
}

// Checks outline and ring for a running, a paused and a rhythm-paused Folvin, then the ticker that
// moves the outline on, and last the rhythm switched off. All parts share one rig, so mode and
// phase start carry over until they are set again.
TEST(PillFaces, RunningFaceDrawsTheRhythm)
{
    FaceRig rig;
    const QDateTime now = rig.clock().now();
    Folvin running = PillRig::folvin(QStringLiteral("Write"));
    Folvin userBreak = running;
    // A pause without an end is still going on. This one began 60 seconds ago, yet the outline
    // stays at 0.5: the user's break is not taken off the phase.
    userBreak.pauses = {PauseInterval{now.addSecs(-60), std::nullopt, PauseInterval::Kind::openEnded}};
    Folvin rhythmBreak = running;
    rhythmBreak.pauses = {PauseInterval{now.addSecs(-300), std::nullopt, PauseInterval::Kind::rhythmPause}};

    rig.modes.setMode(RhythmMode::mode25);
    // 750 of the 1500 seconds in a 25-minute phase have passed, hence the 0.5 in the cases below.
    rig.rhythm.setWorkPhaseStart(now.addSecs(-750));
    struct Case {
        const char* what;
        Folvin folvin;
        bool outline;
        double outlineProgress;
        bool ring;
        double ringProgress;
    } cases[] = {
        {"half way through a 25-minute phase", running, true, 0.5, false, 0},
        {"a break of the user keeps the outline", userBreak, true, 0.5, false, 0},
        {"the rhythm's break fills the ring", rhythmBreak, false, 0, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* face = static_cast<RunningFace*>(rig.running(c.folvin));
        EXPECT_EQ(face->showsOutline(), c.outline);
        EXPECT_DOUBLE_EQ(face->outlineProgress(), c.outlineProgress);
        EXPECT_EQ(face->showsRing(), c.ring);
        EXPECT_DOUBLE_EQ(face->ringProgress(), c.ringProgress);
        EXPECT_TRUE(face->isTicking());
        // The dot breathes only while the Folvin is not paused, so both kinds of break turn it
        // off.
        EXPECT_EQ(face->readsDotBreath(), !c.folvin.isPaused());
    }

    // The timeline moves the outline on each tick, and stops with the window.
    auto* face = static_cast<RunningFace*>(rig.running(running));
    // 750 + 150 = 900 seconds, and 900 / 1500 = 0.6. The tick is called directly, so the test does
    // not wait for the timer.
    rig.clock().advance(150s);
    face->tick();
    EXPECT_DOUBLE_EQ(face->outlineProgress(), 0.6);
    // The next tick comes once the outline's end has moved a whole point (a 25-minute
    // phase moves it that far every few seconds), not every second.
    const auto* ticker = face->findChild<QTimer*>(QStringLiteral("progressTicker"));
    // The ticker is looked up by object name, so renaming it in the face makes this fail.
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->isActive());
    EXPECT_GT(ticker->interval(), 2000);
    EXPECT_LE(ticker->interval(), 60000);
    // While the dot breathes, a breath step draws the outline's step due before the next
    // breath step, and the ticker waits again; one due later is left to come.
    rig.clock().advance(150s);
    // The clock now stands at 1050 of 1500 seconds, which is 0.7, but the face keeps its drawn 0.6
    // until a step is carried out.
    auto* dueTicker = const_cast<QTimer*>(ticker);
    dueTicker->start(10 * RunningFace::kBreathCarriesTickMs);
    face->setBreath(1.0, 0.9);
    EXPECT_DOUBLE_EQ(face->outlineProgress(), 0.6);
    // The ticker is a coarse timer, due on a whole second: it may be due up to a second
    // and a half away when asked for less. The next breath step comes once it is due
    // within one breath step's time (no event is handled meanwhile, so it cannot fire).
    dueTicker->start(RunningFace::kBreathCarriesTickMs / 2);
    // Bounds the wait at ten real seconds, so a ticker that never comes due fails the assertion
    // below instead of hanging the run.
    QDeadlineTimer limit(10000);
    while (ticker->remainingTime() > RunningFace::kBreathCarriesTickMs && !limit.hasExpired())
        QThread::msleep(5);
    ASSERT_LE(ticker->remainingTime(), RunningFace::kBreathCarriesTickMs);
    face->setBreath(1.0, 0.8);
    EXPECT_DOUBLE_EQ(face->outlineProgress(), 0.7);
    EXPECT_TRUE(ticker->isActive());
    EXPECT_GT(ticker->interval(), 2000);
    face->hide();
    EXPECT_FALSE(face->isTicking());

    // Rhythm off: no outline, no ring, nothing ticks.
    rig.modes.setMode(RhythmMode::off);
    // Uses the Folvin whose pause filled the ring above, so only the mode can be what removes it.
    // This call also deletes the former face and, with it, the ticker found earlier.
    face = static_cast<RunningFace*>(rig.running(rhythmBreak));
    EXPECT_FALSE(face->showsOutline());
    EXPECT_FALSE(face->showsRing());
    EXPECT_FALSE(face->isTicking());
}

// A mode without a phase start differs from the mode being off: the outline is still shown, at
// zero.
TEST(PillFaces, NoWorkPhaseDrawsAnEmptyOutline)
{
    FaceRig rig;
    rig.modes.setMode(RhythmMode::mode45);
    rig.rhythm.setWorkPhaseStart(std::nullopt);
    auto* face = static_cast<RunningFace*>(rig.running(PillRig::folvin(QStringLiteral("Write"))));
    EXPECT_TRUE(face->showsOutline());
    EXPECT_DOUBLE_EQ(face->outlineProgress(), 0);
}

} // namespace
