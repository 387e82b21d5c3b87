// The tour's step changes with animations on: each test waits for the end state and
// checks that nothing is left animating.
#include "onboarding/OnboardingWindow.h"

#include "TourWorld.h"
#include "support/WaitUntil.h"
#include "ui/Animations.h"

#include <QAbstractAnimation>
#include <QPointer>

#include <gtest/gtest.h>

using namespace velled;
using Step = OnboardingFlow::Step;

namespace {

// The search covers all descendants of root, so an animation parented elsewhere is not seen. A
// paused animation counts as animating too, since only Stopped passes.
bool animating(const QObject* root)
{
    for (const QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() != QAbstractAnimation::Stopped)
            return true;
    return false;
}

} // namespace

TEST(TourAnimation, AStepChangeFadesTheOldStepOutAndSlidesTheNewOneIn)
{
    test::TourWorld world;
    Animations::setEnabled(true);
    OnboardingWindowController window([] {}, [](bool) {}, world.services, makeTourRegistry());
    window.show();
    OnboardingView* view = window.view();
    // QPointer turns null when the view is destroyed, which lets the test check at the end that
    // this view is gone; a raw pointer would dangle.
    QPointer<WizardStep> welcome = view->currentStepView();
    ASSERT_TRUE(welcome);

    // Forward, then back before the first change has ended.
    for (const Step expected : {Step::founderNote, Step::welcome}) {
        SCOPED_TRACE(OnboardingFlow::stepName(expected).toStdString());
        QPointer<WizardStep> before = view->currentStepView();
        if (expected == Step::welcome)
            view->flow().goBack();
        else
            view->flow().advance();
        // The step has to change within the call itself, as nothing waits for events between the
        // two passes.
        ASSERT_EQ(view->flow().currentStep(), expected);
        QPointer<WizardStep> after = view->currentStepView();
        ASSERT_TRUE(after);
        EXPECT_NE(after, before);
        EXPECT_FALSE(view->findChildren<FadeOverlay*>().isEmpty()) << "the old step fades out over the new one";
    }

    // Both conditions are needed: the overlays being gone does not show that the footer has
    // stopped, and its dots are read below.
    ASSERT_TRUE(test::waitUntil([&] { return view->findChildren<FadeOverlay*>().isEmpty() && !animating(view->footer()); }));
    WizardStep* shown = view->currentStepView();
    EXPECT_FALSE(welcome) << "the first welcome view went with its step";
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->pos(), QPoint(0, 0)) << "the new step ends where its layout puts it";
    // Welcome, founder's note and welcome again made three views; only the last may remain.
    EXPECT_EQ(view->findChildren<WizardStep*>().size(), 1);
    // The dots went forward and back again, so their target is index 0, with progress 1 marking
    // the move as complete.
    EXPECT_EQ(view->footer()->dots().to(), 0);
    EXPECT_EQ(view->footer()->dots().progress(), 1);
    Animations::setEnabled(false);
}
