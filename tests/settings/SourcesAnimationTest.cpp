// The Sources pane with animations on, as a user sees it: each test waits for the end
// state and checks that nothing is left animating.
#include "settings/NotionSourceDetail.h"
#include "settings/SourceWizardHost.h"
#include "settings/SourcesSettingsView.h"

#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"
#include "SourcesRig.h"

#include <QAbstractAnimation>

#include <gtest/gtest.h>

using namespace velled;
using test::shown;
using Card = SourcesModel::Card;

namespace {

// Nothing runs or waits to run under `root`: no animation, no fading picture.
bool settled(const QWidget* root)
{
    for (const QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() != QAbstractAnimation::Stopped)
            return false;
    return root->findChildren<FadeOverlay*>().isEmpty();
}

// The open body of a card, unless it is folding away.
RevealBox* openBody(const SourcesSettingsView& view, Card card)
{
    for (RevealBox* box : view.cardFrame(card)->findChildren<RevealBox*>())
        if (!box->isClosing())
            return box;
    return nullptr;
}

// The open card as it would be laid out without any animation: the divider right under
// the header, the pane at its own height inside its insets, nothing stretched.
testing::AssertionResult fitsSnugly(const SourcesSettingsView& view, Card card)
{
    const QWidget* frame = view.cardFrame(card);
    const QWidget* divider = frame->findChild<QWidget*>(QStringLiteral("cardDivider"));
    const SourceDetailPane* pane = view.detail();
    if (!divider || !pane)
        return testing::AssertionFailure() << "no open body";
    const int dividerTop = divider->mapTo(frame, QPoint(0, 0)).y();
    const int paneTop = pane->mapTo(frame, QPoint(0, 0)).y();
    const int wanted = pane->hasHeightForWidth() ? pane->heightForWidth(pane->width()) : pane->sizeHint().height();
    if (dividerTop != view.header(card)->height() || paneTop != dividerTop + divider->height() + 14 ||
        pane->height() != wanted || frame->height() != paneTop + wanted + 14)
        return testing::AssertionFailure() << "divider at " << dividerTop << ", pane at " << paneTop << " of height "
                                           << pane->height() << " (wants " << wanted << "), card " << frame->height();
    return testing::AssertionSuccess();
}

struct AnimatedPane {
    test::SourcesRig rig;
    SourcesSettingsView view{rig.services};

    AnimatedPane()
    {
        Animations::setEnabled(true);
        view.resize(640, 1200);
        view.show();
        QCoreApplication::processEvents();
    }
    ~AnimatedPane() { Animations::setEnabled(false); }

    // Waits for the end, then lets the layouts take the last step's sizes. A late last
    // step can change the box's height by several pixels at once, and the change climbs
    // the tree one posted layout request per level: turn the loop until none is left.
    bool settle()
    {
        const bool done = test::waitUntil([&] { return settled(&view); });
        for (int level = 0; level < 8; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        return done;
    }
};

} // namespace

TEST(SourcesPaneAnimation, OpeningACardFoldsTheOpenOneAwayInTheSameChange)
{
    AnimatedPane t;
    const int notionClosed = t.view.cardFrame(Card::notion)->height();
    const int trelloClosed = t.view.cardFrame(Card::trello)->height();

    t.view.header(Card::notion)->click();
    ASSERT_EQ(t.view.expanded(), Card::notion);
    ASSERT_TRUE(t.view.detail());
    ASSERT_TRUE(t.settle());
    RevealBox* notion = openBody(t.view, Card::notion);
    ASSERT_TRUE(notion);
    EXPECT_EQ(notion->height(), notion->child()->height()) << "the body ends at its full height";
    EXPECT_TRUE(fitsSnugly(t.view, Card::notion));
    EXPECT_EQ(t.view.chevronAngle(Card::notion), 0);
    EXPECT_EQ(t.view.chevronAngle(Card::trello), -90);

    // The other card opens; the first one's pane goes at once and its picture folds away.
    t.view.header(Card::trello)->click();
    EXPECT_EQ(t.view.expanded(), Card::trello);
    EXPECT_EQ(t.view.detail()->objectName(), QStringLiteral("trelloDetail"));
    test::flushDeletes();
    EXPECT_FALSE(t.view.cardFrame(Card::notion)->findChild<SourceDetailPane*>());
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(t.view.cardFrame(Card::notion)->findChildren<RevealBox*>().isEmpty());
    EXPECT_EQ(t.view.cardFrame(Card::notion)->height(), notionClosed);
    RevealBox* trello = openBody(t.view, Card::trello);
    ASSERT_TRUE(trello);
    EXPECT_EQ(trello->height(), trello->child()->height());
    EXPECT_TRUE(fitsSnugly(t.view, Card::trello));
    EXPECT_EQ(t.view.chevronAngle(Card::notion), -90);
    EXPECT_EQ(t.view.chevronAngle(Card::trello), 0);

    // Its own header closes it again.
    t.view.header(Card::trello)->click();
    EXPECT_FALSE(t.view.expanded());
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.view.cardFrame(Card::trello)->height(), trelloClosed);
    EXPECT_EQ(t.view.chevronAngle(Card::trello), -90);
    EXPECT_TRUE(t.view.findChildren<SourceDetailPane*>().isEmpty());
}

TEST(SourcesPaneAnimation, APaneChangingStateFadesAndRefitsItsCard)
{
    AnimatedPane t;
    t.view.header(Card::notion)->click();
    ASSERT_TRUE(t.settle());
    SourceDetailPane* pane = t.view.detail();
    RevealBox* body = openBody(t.view, Card::notion);
    ASSERT_TRUE(pane && body);
    const int invitationHeight = body->height();

    // Connecting elsewhere: the connected layout replaces the invitation under a fading picture.
    t.rig.notionTokens.setToken(QStringLiteral("secret"));
    EXPECT_EQ(body->findChildren<FadeOverlay*>().size(), 1);
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(shown(pane, QStringLiteral("notionConnected")));
    EXPECT_FALSE(shown(pane, QStringLiteral("notionNotConnected")));
    EXPECT_TRUE(fitsSnugly(t.view, Card::notion));

    // The wizard takes the pane's place, and the card grows to hold it.
    pane->primaryButton()->click();
    ASSERT_TRUE(pane->wizardHost());
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(fitsSnugly(t.view, Card::notion));
    EXPECT_GE(pane->height(), 360);
    EXPECT_NE(body->height(), invitationHeight);

    // "← Close" brings the connected layout back.
    ASSERT_TRUE(test::click(pane->wizardHost(), QStringLiteral("wizardClose")));
    ASSERT_TRUE(t.settle());
    EXPECT_FALSE(pane->hasWizard());
    EXPECT_TRUE(shown(pane, QStringLiteral("notionConnected")));
    EXPECT_TRUE(fitsSnugly(t.view, Card::notion));
}
