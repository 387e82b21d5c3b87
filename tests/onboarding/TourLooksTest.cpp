// How the tour's steps look in their real widgets: what they draw and where their texts
// fit, measured on the pictures and geometry the widgets give.
#include "onboarding/WelcomeSteps.h"

#include "onboarding/OnboardingFlow.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace velled;

TEST(TourLooks, TheWelcomeDotsHaloBreathesPastItsBoxAsACircle)
{
    Animations::setEnabled(false);
    OnboardingFlow flow;
    WelcomeStep step(flow);
    step.resize(600, 643);
    step.show();
    QApplication::processEvents();
    auto* dot = step.findChild<BreathingPulseDot*>();
    ASSERT_TRUE(dot);

    dot->setBreathPhase(0.5);
    EXPECT_DOUBLE_EQ(dot->haloScale(), 1.55);
    EXPECT_EQ(dot->size(), QSize(22, 22)) << "the text below keeps its place";

    const QImage shot = step.grab().toImage();
    const QPoint centre = dot->parentWidget()->mapTo(&step, dot->geometry().center()) + QPoint(1, 1);
    const int ground = qBlue(shot.pixel(centre + QPoint(40, 0)));
    const auto tinted = [&](QPoint offset) { return qBlue(shot.pixel(centre + offset)) < ground - 4; };
    // At its fullest the halo is 34 points across: 17 from the centre, round, not cut to 22.
    for (const QPoint inside : {QPoint(15, 0), QPoint(-15, 0), QPoint(0, 15), QPoint(0, -15), QPoint(11, 11)})
        EXPECT_TRUE(tinted(inside)) << inside.x() << "," << inside.y() << " from the centre";
    for (const QPoint outside : {QPoint(19, 0), QPoint(0, -19), QPoint(14, 14), QPoint(-14, -14)})
        EXPECT_FALSE(tinted(outside)) << outside.x() << "," << outside.y() << " from the centre";

    // At rest it stays within the dot's own 22 points.
    dot->setBreathPhase(0);
    const QImage rest = step.grab().toImage();
    EXPECT_LT(qBlue(rest.pixel(centre + QPoint(9, 0))), ground - 4);
    EXPECT_EQ(qBlue(rest.pixel(centre + QPoint(13, 0))), ground);
}
