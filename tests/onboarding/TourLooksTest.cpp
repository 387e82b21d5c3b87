// How the tour's steps look in their real widgets: what they draw and where their texts
// fit, measured on the pictures and geometry the widgets give.
#include "onboarding/ChoiceSteps.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/FinaleStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/PickDatabaseStep.h"
#include "onboarding/RemindersSteps.h"
#include "onboarding/WelcomeSteps.h"

#include "TourWorld.h"
#include "core/SourceReference.h"
#include "core/TaskCandidate.h"
#include "onboarding/OnboardingFlow.h"
#include "picker/PickerWidgets.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "support/InkMarks.h"
#include "support/PaintedTexts.h"
#include "support/TextChecks.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SwitchButton.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

TEST(TourLooks, SavingToNamesTheDestinationWithOneChevron)
{
    test::TourWorld world;
    const TaskDestination sprint(TaskDestination::Notion{QStringLiteral("db1"), QStringLiteral("Sprint")});
    world.services.destinationChoices = [sprint]() -> QCoro::Task<DestinationChoices> {
        co_return DestinationChoices{{TaskDestination(), sprint}, sprint};
    };
    OnboardingFlow flow;
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::firstVell));
    FirstVellStep step(flow, world.services);
    step.resize(600, 643);
    step.show();
    ASSERT_TRUE(test::waitUntil([&] { return step.model().availableDestinations().size() == 2; }));
    step.field()->setFocus();
    QTest::keyClicks(step.field(), QStringLiteral("Draft"));
    test::flushDeletes();

    auto* menu = test::waitUsable<QAbstractButton>(&step, QStringLiteral("destinationMenu"));
    ASSERT_TRUE(menu);
    // The face is the destination's name and a single chevron: no arrow in the text and
    // no menu indicator of the button's own.
    const QList<TextLine*> labels = menu->findChildren<TextLine*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), sprint.displayLabel());
    const QList<SymbolIcon*> marks = menu->findChildren<SymbolIcon*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first()->symbol(), SymbolIcon::Symbol::chevronDown);
    EXPECT_EQ(test::clippedTexts(&step), QStringList());

    // It opens the list of destinations below it; choosing one selects it.
    menu->click();
    auto* list = menu->findChild<QMenu*>(QStringLiteral("destinationList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->actions().size(), 2);
    list->actions().first()->trigger();
    EXPECT_EQ(step.model().selectedDestination(), TaskDestination());
}

// The first-task list is as tall as its rows up to 260 points: rows that fit show whole
// with no scroll bar and no empty room below them; more rows scroll in 260 points.
TEST(TourLooks, TheFirstTaskListGrowsWithItsRowsUpTo260)
{
    struct Shown {
        int height = 0;
        bool scrollBar = false;
        int contentBottom = 0; // the last row's bottom and the list's room below it
        int lastRowBottomInView = 0;
        int viewHeight = 0;
        int typedTaskGap = 0;
    };
    const auto show = [](int rows) {
        test::TourWorld world;
        OnboardingFlow flow;
        flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::firstVell));
        QList<TaskCandidate> candidates;
        for (int i = 0; i < rows; ++i)
            candidates << TaskCandidate{QStringLiteral("t%1").arg(i), sourceids::trello,
                                        QStringLiteral("Task number %1").arg(i), std::nullopt, std::nullopt,
                                        QStringLiteral("Sprint"), 0, QStringLiteral("board")};
        flow.setFirstVellCandidates(candidates);
        FirstVellStep step(flow, world.services);
        step.resize(600, 643); // the wizard window's step area
        step.show();
        Shown out;
        EXPECT_TRUE(test::waitUntil([&] { return test::allShown(&step, QStringLiteral("candidateRow")).size() == rows; }));
        test::settleLayouts();
        auto* scroll = test::shown<QScrollArea>(&step, QStringLiteral("candidateScroll"));
        QWidget* typed = test::shown(&step, QStringLiteral("fieldBox"));
        const QList<QWidget*> shownRows = test::allShown(&step, QStringLiteral("candidateRow"));
        EXPECT_TRUE(scroll && typed && !shownRows.isEmpty());
        if (!scroll || !typed || shownRows.isEmpty())
            return out;
        QWidget* last = shownRows.last();
        out.height = scroll->height();
        out.scrollBar = scroll->verticalScrollBar()->isVisible();
        out.contentBottom = last->mapTo(scroll->widget(), QPoint(0, last->height())).y() + 4;
        out.lastRowBottomInView = last->mapTo(scroll->viewport(), QPoint(0, last->height())).y();
        out.viewHeight = scroll->viewport()->height();
        // "OR TYPE ONE" stands 12 below the list, its field under it.
        out.typedTaskGap = typed->mapTo(&step, QPoint(0, 0)).y() - scroll->mapTo(&step, QPoint(0, scroll->height())).y();
        return out;
    };

    // How many rows fit in 260 points, from the room one row takes and each further one adds.
    const Shown one = show(1);
    const Shown two = show(2);
    const int pitch = two.contentBottom - one.contentBottom;
    ASSERT_GT(pitch, 20);
    const int fitting = 1 + (260 - one.contentBottom) / pitch;
    ASSERT_GE(fitting, 3);

    int previous = 0;
    for (const int rows : {1, 2, 3, fitting, fitting + 1, 20}) {
        SCOPED_TRACE(testing::Message() << rows << " rows, " << fitting << " fit");
        const Shown s = rows == 1 ? one : rows == 2 ? two : show(rows);
        EXPECT_LE(s.height, 260);
        if (rows <= fitting) {
            EXPECT_FALSE(s.scrollBar) << "the rows fit";
            EXPECT_EQ(s.height, s.contentBottom) << "as tall as its rows, no more, no less";
            EXPECT_LE(s.lastRowBottomInView, s.viewHeight) << "the last row shows whole";
            EXPECT_GT(s.height, previous) << "it grows with its rows";
        } else {
            EXPECT_TRUE(s.scrollBar) << "more rows than fit";
            EXPECT_EQ(s.height, 260);
            EXPECT_GT(s.lastRowBottomInView, s.viewHeight);
        }
        previous = s.height;
        EXPECT_GE(s.typedTaskGap, 12);
    }
}

TEST(TourLooks, TheTimeWindowRowsTakeTheOfferedWidthAndShowTheirWholeText)
{
    test::TourWorld world;
    OnboardingFlow flow;
    RemindersTimeWindowStep step(flow, world.services);
    for (const int width : {600, 520, 420}) {
        SCOPED_TRACE(width);
        step.resize(width, 643);
        step.show();
        QApplication::processEvents();
        const QList<QWidget*> rows = test::allShown(&step, QStringLiteral("choiceRow"));
        ASSERT_EQ(rows.size(), 3);
        // As wide as offered (inside the 40-point margins), at most 460.
        EXPECT_EQ(rows.first()->width(), std::min(460, width - 80));
        EXPECT_EQ(test::clippedTexts(&step), QStringList());
        EXPECT_EQ(test::overlappingNeighbours(&step), QStringList());
    }
}

TEST(TourLooks, TheDayLineStepKeepsItsPrivacyNoteClearOfTheDemoCard)
{
    test::TourWorld world;
    world.services.clock = &world.clock;
    OnboardingFlow flow;
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::dayLine));
    DayLineStep step(flow, world.services);
    step.resize(600, 643); // the wizard window's step area
    step.show();
    const auto check = [&](const char* moment, bool fitsTheWindow) {
        SCOPED_TRACE(moment);
        QApplication::processEvents();
        test::flushDeletes();
        QApplication::processEvents();
        QWidget* card = test::shown(&step, QStringLiteral("demoCard"));
        QWidget* note = test::shown(&step, QStringLiteral("privacyNote"));
        ASSERT_TRUE(card && note);
        const int cardBottom = card->mapTo(&step, QPoint(0, card->height())).y();
        EXPECT_GE(note->mapTo(&step, QPoint(0, 0)).y(), cardBottom + 14) << "14 points below the card";
        EXPECT_EQ(test::overlappingNeighbours(&step), QStringList());
        EXPECT_EQ(test::clippedTexts(&step), QStringList());
        auto* scroll = test::shown<QScrollArea>(&step, QStringLiteral("dayLineScroll"));
        ASSERT_TRUE(scroll);
        if (fitsTheWindow) {
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the step fits the wizard's window";
        }
    };
    check("before the offer", true);
    world.clock.advance(DayLineStep::reserveCardDelay);
    check("with the offer", true);
    // Where the window is too short for it all, the step scrolls instead of stacking.
    step.resize(600, 420);
    check("in a short window", false);
    ASSERT_TRUE(test::click(&step, QStringLiteral("notNow")));
    step.resize(600, 643);
    check("declined", true);
}

// A pick row without a subtitle is as tall as one with it, its title centred in it.
TEST(TourLooks, APickRowWithoutASubtitleCentresItsTitle)
{
    test::TourWorld world;
    world.services.reminderLists.load = []() -> QCoro::Task<QList<ReminderListItem>> {
        co_return QList<ReminderListItem>{{QStringLiteral("l1"), QStringLiteral("Work"), true},
                                          {QStringLiteral("l2"), QStringLiteral("Home"), false}};
    };
    OnboardingFlow flow;
    flow.setPendingSources({OnboardingSourceKind::reminders()});
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::pickDatabase));
    world.hold(flow);
    PickDatabaseStep step(flow, world.services);
    step.resize(600, 643);
    step.show();
    ASSERT_TRUE(test::waitUntil([&] { return test::allShown(&step, QStringLiteral("pickRow")).size() == 2; }));
    QApplication::processEvents();
    const QList<QWidget*> rows = test::allShown(&step, QStringLiteral("pickRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1)->height(), rows.at(0)->height()) << "two lines high, with or without a subtitle";
    const QWidget* title = test::shown(rows.at(1), QStringLiteral("rowTitle"));
    ASSERT_TRUE(title);
    const int titleCentre = title->mapTo(rows.at(1), title->rect().center()).y();
    EXPECT_NEAR(titleCentre, rows.at(1)->rect().center().y(), 1) << "\"Home\" sits at the row's middle";
    EXPECT_EQ(test::clippedTexts(&step), QStringList());
}

// The founder's portrait: an 88-point circle at the letter row's corner, 26 points from
// the letter, with a soft shadow that shows beside it and fades below it.
TEST(TourLooks, TheFounderPortraitSitsInItsPlaceWithABlurredShadow)
{
    Animations::setEnabled(false);
    OnboardingFlow flow;
    FounderNoteStep step(flow);
    step.resize(600, 643);
    step.show();
    QApplication::processEvents();
    const QImage shot = step.grab().toImage();
    const int ground = qGray(shot.pixel(20, 60));
    // The circle where the picture shows it: the monogram is far darker than the ground.
    const auto inCircle = [&](int x, int y) { return qGray(shot.pixel(x, y)) < ground - 20; };
    int left = 0;
    while (left < 200 && !inCircle(left, 48 + 44))
        ++left;
    int top = 0;
    while (top < 200 && !inCircle(48 + 44, top))
        ++top;
    int right = 150; // short of the letter
    while (right > 0 && !inCircle(right, 48 + 44))
        --right;
    // Inside its white 2-point outline: the circle's edge is in the row's corner, 88 across.
    EXPECT_EQ(QRect(QPoint(left, top), QSize(right - left + 1, right - left + 1)), QRect(50, 50, 84, 84));
    const QRect circle(48, 48, 88, 88);
    int letterLeft = step.width();
    for (const TextBlock* block : step.findChildren<TextBlock*>())
        if (block->isVisibleTo(&step))
            letterLeft = std::min(letterLeft, block->mapTo(&step, QPoint(0, 0)).x());
    EXPECT_EQ(letterLeft, 48 + 88 + 26);

    const int y = circle.center().y();
    // Beside the circle the blurred shadow darkens the ground a little; further out not.
    EXPECT_LT(qGray(shot.pixel(circle.left() - 1, y)), ground - 1) << "no shadow beside the circle";
    EXPECT_EQ(qGray(shot.pixel(circle.left() - 8, y)), ground);
    // Below, it fades out over a few points.
    const int x = circle.center().x();
    const int near = qGray(shot.pixel(x, circle.bottom() + 2));
    const int far = qGray(shot.pixel(x, circle.bottom() + 5));
    EXPECT_LT(near, far) << "the shadow's edge is hard";
    EXPECT_LT(near, ground - 2);
    EXPECT_EQ(qGray(shot.pixel(x, circle.bottom() + 12)), ground);
}

// The finale's first-task card: a white capsule in its light amber ring, with a soft
// shadow that shows beside it and fades below it.
TEST(TourLooks, TheFirstTaskCardCastsABlurredShadow)
{
    test::TourWorld world;
    OnboardingFlow flow;
    flow.setFirstVellTitle(QStringLiteral("Write the quarterly proposal"));
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::finale));
    FinaleStep step(flow, world.services, [] {});
    step.resize(600, 643);
    step.show();
    QApplication::processEvents();
    QWidget* card = test::shown(&step, QStringLiteral("firstTaskCard"));
    ASSERT_TRUE(card);
    const QRect box(card->mapTo(&step, QPoint(0, 0)), card->size());
    const QImage shot = step.grab().toImage();
    const int y = box.center().y();
    const int x = box.center().x();
    const int ground = qGray(shot.pixel(20, y));
    EXPECT_EQ(shot.pixelColor(x, box.top()).name().toStdString(), Palette::amberSoft().name().toStdString())
        << "the ring is the card's edge";
    EXPECT_EQ(shot.pixelColor(x, box.top() + 2), QColor(Qt::white));

    // Beside the card the blurred shadow darkens the ground a little; further out not.
    EXPECT_LT(qGray(shot.pixel(box.left() - 1, y)), ground - 1) << "no shadow beside the card";
    EXPECT_LT(qGray(shot.pixel(box.right() + 1, y)), ground - 1) << "no shadow beside the card";
    EXPECT_EQ(qGray(shot.pixel(box.left() - 8, y)), ground);
    // Below, it fades out over a few points, and it stays faint.
    const int near = qGray(shot.pixel(x, box.bottom() + 1));
    const int far = qGray(shot.pixel(x, box.bottom() + 4));
    EXPECT_LT(near, far) << "the shadow's edge is hard";
    EXPECT_LT(near, ground - 2);
    EXPECT_GT(near, ground - 26) << "darker than black at a tenth";
    EXPECT_EQ(qGray(shot.pixel(x, box.bottom() + 10)), ground);
}

// With many sources and long names the mapping steps' progress pills run out of room:
// the names give way, the "·" and the counters stay whole.
TEST(TourLooks, TheProgressPillsCutOnlyTheNames)
{
    test::TourWorld world;
    const QString first = world.notionServer.addDatabase(QStringLiteral("Quarterly planning for the whole studio team"));
    const QString second = world.notionServer.addDatabase(QStringLiteral("Second long database name for the pill"));
    OnboardingFlow flow;
    flow.setPendingSources({OnboardingSourceKind::notionDatabase(), OnboardingSourceKind::notionPage(),
                            OnboardingSourceKind::trello(), OnboardingSourceKind::reminders(),
                            OnboardingSourceKind::obsidian()});
    flow.setNotionDatabases({{first, QStringLiteral("Quarterly planning for the whole studio team"), std::nullopt},
                             {second, QStringLiteral("Second long database name for the pill"), std::nullopt}});
    flow.setSelectedNotionDatabaseIds({first, second});
    const auto standOn = [&](OnboardingFlow::Step step) {
        flow.setCurrentStepIndex(flow.steps().indexOf(step));
        ASSERT_EQ(flow.currentStep(), step);
    };
    for (const int width : {600, 480}) {
        for (const OnboardingFlow::Step at : {OnboardingFlow::Step::markDoing, OnboardingFlow::Step::markDone}) {
            SCOPED_TRACE(testing::Message() << width << " " << OnboardingFlow::stepName(at).toStdString());
            standOn(at);
            std::unique_ptr<WizardStep> step;
            if (at == OnboardingFlow::Step::markDoing)
                step = std::make_unique<MarkDoingStep>(flow, world.services);
            else
                step = std::make_unique<MarkDoneStep>(flow, world.services);
            step->resize(width, 643);
            step->show();
            QApplication::processEvents();
            std::vector<const char*> pills{"itemPill"};
            if (at == OnboardingFlow::Step::markDoing)
                pills.insert(pills.begin(), "sourceChain");
            else
                EXPECT_FALSE(test::shown(step.get(), QStringLiteral("sourceChain"))) << "only the item pill";
            for (const char* pill : pills) {
                QWidget* box = test::shown(step.get(), QString::fromUtf8(pill));
                ASSERT_TRUE(box) << pill;
                const QList<TextLine*> parts = box->findChildren<TextLine*>();
                ASSERT_EQ(parts.size(), 3) << pill;
                // Name, "·", counter: only the name is narrower than its text. The mark-done
                // step's one pill has room for its whole name.
                if (at == OnboardingFlow::Step::markDoing) {
                    EXPECT_LT(parts.at(0)->width(), parts.at(0)->sizeHint().width()) << pill << ": the name is cut";
                }
                for (const TextLine* whole : {parts.at(1), parts.at(2)})
                    EXPECT_GE(whole->width(), whole->sizeHint().width()) << pill << ": \"" << whole->text().toStdString()
                                                                         << "\" is cut";
                EXPECT_LE(box->mapTo(step.get(), QPoint(box->width(), 0)).x(), width - 36) << pill << " overflows";
            }
            EXPECT_EQ(test::overlappingNeighbours(step.get()), QStringList());
        }
    }
}

// Words with a glyph after them: the tool picker's quiet link and the finale's button.
// The glyph is drawn on its own, in the fixed-width font at its own size, apart from the
// words by the step's room and fainter than them.
TEST(TourLooks, AGlyphStandsApartFromItsWords)
{
    struct Case {
        const char* button;
        const char* words;
        double wordsPixels;
        const char* glyph;
        double glyphPixels;
        double gap;
    };
    const Case cases[] = {
        {"onItsOwn", "Or just use Velled on its own", 12.5, "→", 11, 4},
        {"primary", "Get back to work", 14, "↵", 12, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        test::TourWorld world;
        OnboardingFlow flow;
        std::unique_ptr<QWidget> step;
        if (QByteArrayView(c.button) == "onItsOwn") {
            flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::toolPicker));
            step = std::make_unique<ToolPickerStep>(flow);
        } else {
            flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::finale));
            step = std::make_unique<FinaleStep>(flow, world.services, [] {});
        }
        step->resize(600, 643);
        step->show();
        QApplication::processEvents();
        QAbstractButton* button = test::shown<QAbstractButton>(step.get(), QString::fromUtf8(c.button));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.words)) << "the words alone are the button's text";
        const test::PaintedTexts painted(button);
        const test::PaintedText words = painted.run(QString::fromUtf8(c.words));
        const test::PaintedText glyph = painted.run(QString::fromUtf8(c.glyph));
        ASSERT_EQ(words.text, QString::fromUtf8(c.words)) << painted.texts().join(u'|').toStdString();
        ASSERT_EQ(glyph.text, QString::fromUtf8(c.glyph)) << painted.texts().join(u'|').toStdString();
        EXPECT_DOUBLE_EQ(Fonts::pixelSize(words.font), c.wordsPixels);
        EXPECT_DOUBLE_EQ(Fonts::pixelSize(glyph.font), c.glyphPixels);
        EXPECT_TRUE(QFontInfo(glyph.font).fixedPitch());
        EXPECT_NEAR(glyph.at.x() - (words.at.x() + words.width), c.gap, 0.51);
        EXPECT_NEAR(glyph.at.y(), words.at.y(), 1.5) << "on one line";
        const double wordsAlpha = words.color.alphaF() * words.opacity;
        EXPECT_NEAR(glyph.color.alphaF() * glyph.opacity / wordsAlpha, 0.7, 0.02);
        EXPECT_LE(glyph.at.x() + glyph.width, button->width());
    }
}

// The mapping steps' header: the mark-doing step shows the chain of sources and the item
// pill as each is due; the mark-done step shows the item pill alone, and only for two or
// more items.
TEST(TourLooks, TheMarkDoneHeaderShowsOnlyTheItemPill)
{
    struct Case {
        const char* name;
        bool twoSources;
        bool twoItems;
        bool chainOnDoing;
        bool itemPill;
    };
    const Case cases[] = {
        {"one source, one item", false, false, false, false},
        {"two sources, one item", true, false, true, false},
        {"one source, two items", false, true, false, true},
        {"two sources, two items", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TourWorld world;
        const QString first = world.notionServer.addDatabase(QStringLiteral("Sprint"));
        const QString second = world.notionServer.addDatabase(QStringLiteral("Backlog"));
        OnboardingFlow flow;
        QList<OnboardingSourceKind> sources{OnboardingSourceKind::notionDatabase()};
        if (c.twoSources)
            sources << OnboardingSourceKind::trello();
        flow.setPendingSources(sources);
        flow.setNotionDatabases({{first, QStringLiteral("Sprint"), std::nullopt}, {second, QStringLiteral("Backlog"), std::nullopt}});
        flow.setSelectedNotionDatabaseIds(c.twoItems ? QSet<QString>{first, second} : QSet<QString>{first});
        for (const OnboardingFlow::Step at : {OnboardingFlow::Step::markDoing, OnboardingFlow::Step::markDone}) {
            const bool doing = at == OnboardingFlow::Step::markDoing;
            SCOPED_TRACE(doing ? "mark-doing" : "mark-done");
            flow.setCurrentStepIndex(flow.steps().indexOf(at));
            ASSERT_EQ(flow.currentStep(), at);
            std::unique_ptr<WizardStep> step;
            if (doing)
                step = std::make_unique<MarkDoingStep>(flow, world.services);
            else
                step = std::make_unique<MarkDoneStep>(flow, world.services);
            step->resize(600, 643);
            step->show();
            QApplication::processEvents();
            EXPECT_EQ(test::shown(step.get(), QStringLiteral("sourceChain")) != nullptr, doing && c.chainOnDoing);
            QWidget* item = test::shown(step.get(), QStringLiteral("itemPill"));
            ASSERT_EQ(item != nullptr, c.itemPill);
            if (item) {
                EXPECT_EQ(test::shown<TextLine>(item, QStringLiteral("itemName"))->text(), QStringLiteral("Sprint"));
                EXPECT_EQ(test::shown<TextLine>(item, QStringLiteral("itemCount"))->text(), QStringLiteral("1 of 2"));
            }
        }
    }
}

// How much of a rounded corner's square lies outside its curve: (1 - π/4) r² for radius r.
double areaOutsideCorner(QWidget* widget, int side)
{
    QImage look(widget->size(), QImage::Format_ARGB32_Premultiplied);
    look.fill(Qt::transparent);
    widget->render(&look, QPoint(), QRegion(), QWidget::DrawChildren); // no background behind it
    double outside = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            outside += 1.0 - qAlpha(look.pixel(x, y)) / 255.0;
    return outside;
}

// The first-task list marks the picked task as the mapping steps mark their rows: a
// 1.8-point deep amber edge on 9-point corners; the others keep a thin grey edge.
TEST(TourLooks, ThePickedFirstTaskHasADeepAmberEdge)
{
    test::TourWorld world;
    OnboardingFlow flow;
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::firstVell));
    QList<TaskCandidate> candidates;
    for (int i = 0; i < 3; ++i)
        candidates << TaskCandidate{QStringLiteral("t%1").arg(i), sourceids::trello, QStringLiteral("Task %1").arg(i),
                                    std::nullopt, std::nullopt, QStringLiteral("Sprint"), 0, QStringLiteral("board")};
    flow.setFirstVellCandidates(candidates);
    FirstVellStep step(flow, world.services);
    step.resize(600, 643);
    step.show();
    ASSERT_TRUE(test::waitUntil([&] { return test::allShown(&step, QStringLiteral("candidateRow")).size() == 3; }));
    ASSERT_TRUE(test::clickWhere(&step, QStringLiteral("candidateRow"),
                                 [](QWidget* row) { return row->property("candidateId").toString().endsWith(u"t1"); }));
    test::flushDeletes();
    QApplication::processEvents();
    int picked = 0;
    for (SelectableCard* row : test::allShown<SelectableCard>(&step, QStringLiteral("candidateRow"))) {
        SCOPED_TRACE(row->property("candidateId").toString().toStdString());
        const bool selected = row->isSelected();
        picked += selected;
        EXPECT_EQ(selected, row->property("candidateId").toString().endsWith(u"t1"));
        const QImage look = row->grab().toImage();
        const int middle = look.height() / 2;
        const QColor edge = selected ? Palette::amberDeep() : Palette::borderLine(Appearance::Light);
        EXPECT_EQ(look.pixelColor(0, middle).name().toStdString(), edge.name().toStdString());
        // 1.8 wide: the second column is mostly edge; 1.2 wide: mostly the row's fill.
        const QColor second = look.pixelColor(1, middle);
        const QColor fill = look.pixelColor(look.width() / 2, 3);
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        EXPECT_EQ(distance(second, edge) < distance(second, fill), selected);
        // Corners of radius 9: about 17 pixels of the corner's square stay clear.
        EXPECT_NEAR(areaOutsideCorner(row, 14), (1 - M_PI / 4) * 81, 2.0);
    }
    EXPECT_EQ(picked, 1);
}

// The mapping steps' column rows: the chosen one on light amber with a deep amber edge,
// the others white with a thin grey edge; the chosen row's mark is deep amber too.
TEST(TourLooks, TheChosenMappingRowHasADeepAmberEdge)
{
    using Step = OnboardingFlow::Step;
    test::TourWorld world;
    // "Not started", "In progress", "Done": the guesses choose one row on each step.
    const QString id = world.notionServer.addDatabase(QStringLiteral("Tasks"));
    OnboardingFlow flow;
    flow.setPendingSources({OnboardingSourceKind::notionDatabase()});
    flow.setNotionDatabases({{id, QStringLiteral("Tasks"), std::nullopt}});
    flow.setSelectedNotionDatabaseIds({id});
    struct Case {
        Step at;
        const char* rowName;
        qsizetype rows;
        const char* markName;
        QPoint amberWhenChosen; // in the mark: its fill or its ring
        bool whiteCentre;
    };
    const Case cases[] = {
        {Step::markDoing, "columnRow", 3, "columnTick", QPoint(1, 9), false},
        // The radio is a 5-point ring around a white centre.
        {Step::markDone, "doneRow", 4, "doneMark", QPoint(7, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowName);
        flow.setCurrentStepIndex(flow.steps().indexOf(c.at));
        ASSERT_EQ(flow.currentStep(), c.at);
        world.hold(flow);
        std::unique_ptr<WizardStep> step;
        if (c.at == Step::markDoing)
            step = std::make_unique<MarkDoingStep>(flow, world.services);
        else
            step = std::make_unique<MarkDoneStep>(flow, world.services);
        step->resize(600, 643);
        step->show();
        const QString name = QString::fromUtf8(c.rowName);
        ASSERT_TRUE(test::waitUntil([&] { return test::allShown(step.get(), name).size() == c.rows; }));
        QApplication::processEvents();
        int chosen = 0;
        for (SelectableCard* row : test::allShown<SelectableCard>(step.get(), name)) {
            SCOPED_TRACE(row->property("columnId").toString().toStdString());
            const QImage look = row->grab().toImage();
            const bool selected = row->isSelected();
            chosen += selected;
            // The edge, halfway down the left side.
            EXPECT_EQ(look.pixelColor(0, look.height() / 2).name().toStdString(),
                      (selected ? Palette::amberDeep() : Palette::borderLine(Appearance::Light)).name().toStdString());
            QWidget* mark = test::shown(row, QString::fromUtf8(c.markName));
            ASSERT_TRUE(mark);
            const QImage markLook = mark->grab().toImage();
            EXPECT_EQ(markLook.pixelColor(c.amberWhenChosen).name() == Palette::amberDeep().name(), selected);
            if (c.whiteCentre) {
                EXPECT_EQ(markLook.pixelColor(markLook.width() / 2, markLook.height() / 2), QColor(Qt::white));
            }
        }
        EXPECT_EQ(chosen, 1);
    }
}

// The tour's on/off choices are the switches Settings draws, in the tints the steps give.
TEST(TourLooks, TheTourChoicesAreSwitches)
{
    test::TourWorld world;
    OnboardingFlow flow;
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::finale));
    FinaleStep finale(flow, world.services, [] {});
    finale.resize(600, 643);
    finale.show();
    QApplication::processEvents();
    auto* launch = test::shown<SwitchButton>(&finale, QStringLiteral("launchAtLogin"));
    ASSERT_TRUE(launch) << "a switch, not a check box";
    EXPECT_TRUE(test::shown<SwitchButton>(&finale, QStringLiteral("activitySignal")));
    ASSERT_TRUE(launch->isChecked());
    // On: the track is amber around the knob's other side.
    const QImage on = launch->grab().toImage();
    EXPECT_EQ(on.pixelColor(6, on.height() / 2).name(), Palette::amber().name());
    launch->click();
    test::flushDeletes();
    EXPECT_FALSE(flow.launchAtLogin());

    // The owner switch of the mapping step, once the database's people column is known.
    const QString id = world.notionServer.addDatabase(QStringLiteral("Tasks"));
    OnboardingFlow mapping;
    mapping.setPendingSources({OnboardingSourceKind::notionDatabase()});
    mapping.setNotionDatabases({{id, QStringLiteral("Tasks"), std::nullopt}});
    mapping.setSelectedNotionDatabaseIds({id});
    mapping.setCurrentStepIndex(mapping.steps().indexOf(OnboardingFlow::Step::markDoing));
    world.hold(mapping);
    MarkDoingStep doing(mapping, world.services);
    doing.resize(600, 643);
    doing.show();
    auto* owner = test::waitUsable<SwitchButton>(&doing, QStringLiteral("ownerSwitch"));
    ASSERT_TRUE(owner) << "a switch, not a check box";
    ASSERT_TRUE(owner->isChecked());
    const QImage ownerOn = owner->grab().toImage();
    EXPECT_EQ(ownerOn.pixelColor(6, ownerOn.height() / 2).name(), Palette::ink2(Appearance::Light).name());
    owner->click();
    EXPECT_FALSE(mapping.markDoingState().ownerOnly);
}

// A pick row's title and subtitle keep their first words: a line too long for the row is
// cut at its end.
TEST(TourLooks, APickRowCutsItsTextsAtTheirEnd)
{
    test::TourWorld world;
    world.clock.setNow(QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate));
    const QString title = QStringLiteral("Quarterly planning for the whole studio team, with every project of the year");
    OnboardingFlow flow;
    flow.setPendingSources({OnboardingSourceKind::notionDatabase()});
    flow.setNotionDatabases({{QStringLiteral("d1"), title, QStringLiteral("2026-02-25T12:00:00Z")}});
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::pickDatabase));
    PickDatabaseStep step(flow, world.services);
    step.resize(330, 643); // narrow enough to cut both lines
    step.show();
    QApplication::processEvents();
    QWidget* row = test::shown(&step, QStringLiteral("pickRow"));
    ASSERT_TRUE(row);
    const struct {
        const char* name;
        QString text;
    } lines[] = {{"rowTitle", title}, {"rowSubtitle", QStringLiteral("last edited 13d ago")}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        auto* block = test::shown<TextBlock>(row, QString::fromUtf8(line.name));
        ASSERT_TRUE(block);
        ASSERT_EQ(block->text(), line.text);
        const QStringList painted = test::PaintedTexts(block).texts();
        ASSERT_EQ(painted.size(), 1);
        const QString shown = painted.first();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString() << ": the line is not cut";
        EXPECT_GT(shown.size(), 2);
        EXPECT_TRUE(line.text.startsWith(shown.chopped(1))) << shown.toStdString() << " is not the line's beginning";
    }
}

// The day-line step's banner: light amber at its left fading to a lighter amber at its
// right, inside its amber edge.
TEST(TourLooks, TheDayLineBannerFadesFromLeftToRight)
{
    test::TourWorld world;
    world.services.clock = &world.clock;
    OnboardingFlow flow;
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::dayLine));
    DayLineStep step(flow, world.services);
    step.resize(600, 643);
    step.show();
    world.clock.advance(DayLineStep::bannerDelay);
    ASSERT_TRUE(test::waitUntil([&] { return test::shown(&step, QStringLiteral("banner")) != nullptr; }));
    QApplication::processEvents();
    QWidget* banner = test::shown(&step, QStringLiteral("banner"));
    const QImage look = step.grab().toImage();
    const QRect box(banner->mapTo(&step, QPoint(0, 0)), banner->size());
    const int y = box.center().y();
    const QColor page = look.pixelColor(box.left() - 4, y);
    // Over the page: the light amber whole at the left, at 0.45 at the right.
    const auto over = [&](double opacity) {
        const QColor a = Palette::amberSoft();
        const auto mix = [opacity](double c, double ground) { return int(std::lround(255 * (c * opacity + ground * (1 - opacity)))); };
        return QColor(mix(a.redF(), page.redF()), mix(a.greenF(), page.greenF()), mix(a.blueF(), page.blueF()));
    };
    const auto near = [](const QColor& seen, const QColor& expected) {
        return std::abs(seen.red() - expected.red()) <= 3 && std::abs(seen.green() - expected.green()) <= 3 &&
               std::abs(seen.blue() - expected.blue()) <= 3;
    };
    // Above the texts, along the banner's top.
    const int top = box.top() + 4;
    const QColor left = look.pixelColor(box.left() + 4, top);
    const QColor middle = look.pixelColor(box.center().x(), top);
    const QColor right = look.pixelColor(box.right() - 4, top);
    EXPECT_TRUE(near(left, over(1 - 0.55 * 4 / box.width()))) << left.name().toStdString();
    EXPECT_TRUE(near(middle, over(0.725))) << middle.name().toStdString() << ": halfway between";
    EXPECT_TRUE(near(right, over(0.45 + 0.55 * 4 / box.width()))) << right.name().toStdString();
    EXPECT_EQ(look.pixelColor(box.left(), y).name().toStdString(), Palette::amber().name().toStdString()) << "the edge";
}

// Where a step names a symbol it draws it, at its size and in its colour: the day-line
// banner's arrow and the search field's magnifier.
TEST(TourLooks, TheStepsDrawTheSymbolsTheyName)
{
    test::TourWorld world;
    world.services.clock = &world.clock;
    world.services.reminderLists.load = []() -> QCoro::Task<QList<ReminderListItem>> {
        QList<ReminderListItem> lists;
        for (int i = 1; i <= 6; ++i)
            lists.append({QStringLiteral("l%1").arg(i), QStringLiteral("List %1").arg(i), i == 1});
        co_return lists;
    };
    const struct {
        const char* name;
        OnboardingFlow::Step step;
        const char* mark;
        SymbolIcon::Symbol symbol;
        int side;
        QColor color;
    } cases[] = {
        {"day-line banner", OnboardingFlow::Step::dayLine, "bannerArrow", SymbolIcon::Symbol::arrowUp, 20,
         Palette::amberDeep()},
        {"pick step search", OnboardingFlow::Step::pickDatabase, "searchMark", SymbolIcon::Symbol::magnifyingGlass, 11,
         Palette::tertiaryText(Appearance::Light)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingFlow flow;
        flow.setPendingSources({OnboardingSourceKind::reminders()});
        flow.setCurrentStepIndex(flow.steps().indexOf(c.step));
        world.hold(flow);
        std::unique_ptr<WizardStep> step;
        if (c.step == OnboardingFlow::Step::dayLine)
            step = std::make_unique<DayLineStep>(flow, world.services);
        else
            step = std::make_unique<PickDatabaseStep>(flow, world.services);
        step->resize(600, 643);
        step->show();
        world.clock.advance(DayLineStep::bannerDelay);
        ASSERT_TRUE(test::waitUntil([&] { return test::shown<SymbolIcon>(step.get(), QString::fromUtf8(c.mark)); }))
            << "drawn, not typed";
        QApplication::processEvents();
        auto* mark = test::shown<SymbolIcon>(step.get(), QString::fromUtf8(c.mark));
        EXPECT_EQ(mark->symbol(), c.symbol);
        EXPECT_EQ(mark->sizeHint(), QSize(c.side, c.side));
        const QImage look = mark->parentWidget()->grab().toImage();
        const QRect box = mark->geometry();
        const QColor ground = look.pixelColor(box.left() - 2, box.center().y());
        const QRect ink = test::inkBounds(look, box, ground, 30);
        EXPECT_GE(std::max(ink.width(), ink.height()), c.side * 7 / 10) << "about " << c.side << " points";
        // Its strongest pixel is the named colour.
        QColor strongest = ground;
        int most = 0;
        for (int x = ink.left(); x <= ink.right(); ++x) {
            for (int y = ink.top(); y <= ink.bottom(); ++y) {
                if (test::inkAt(look, x, y, ground) > most) {
                    most = test::inkAt(look, x, y, ground);
                    strongest = look.pixelColor(x, y);
                }
            }
        }
        EXPECT_LE(std::abs(strongest.red() - c.color.red()) + std::abs(strongest.green() - c.color.green()) +
                      std::abs(strongest.blue() - c.color.blue()),
                  30)
            << strongest.name().toStdString() << " for " << c.color.name().toStdString();
        // A picture beside the test program, for a look.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/onboarding-screenshots");
        QDir().mkpath(folder);
        step->grab().save(folder + QStringLiteral("/symbol-%1.png").arg(QString::fromUtf8(c.mark)));
    }
}

// The reminders steps show the header picture of the connect step before them: the same
// marks at the same size.
TEST(TourLooks, TheRemindersStepsShowTheConnectStepsPicture)
{
    test::TourWorld world;
    OnboardingFlow flow;
    flow.setMode(OnboardingAddSource{OnboardingFlow::SourceKind::reminders()});
    flow.setPendingSources({OnboardingFlow::SourceKind::reminders()});
    const auto pictureOn = [&](OnboardingFlow::Step at) {
        flow.setCurrentStepIndex(flow.steps().indexOf(at));
        EXPECT_EQ(flow.currentStep(), at);
        std::unique_ptr<WizardStep> step;
        if (at == OnboardingFlow::Step::connectSource)
            step = std::make_unique<ConnectSourceStep>(flow, world.services);
        else if (at == OnboardingFlow::Step::pickTimeWindow)
            step = std::make_unique<RemindersTimeWindowStep>(flow, world.services);
        else
            step = std::make_unique<SourceCompleteStep>(flow, world.services);
        step->resize(600, 643);
        step->show();
        QApplication::processEvents();
        EXPECT_EQ(test::clippedTexts(step.get()), QStringList());
        EXPECT_EQ(test::overlappingNeighbours(step.get()), QStringList());
        QWidget* pair = test::shown(step.get(), QStringLiteral("logoChipPair"));
        return pair ? pair->grab().toImage() : QImage();
    };
    const QImage connect = pictureOn(OnboardingFlow::Step::connectSource);
    ASSERT_FALSE(connect.isNull());
    for (const OnboardingFlow::Step at : {OnboardingFlow::Step::pickTimeWindow, OnboardingFlow::Step::sourceComplete}) {
        SCOPED_TRACE(OnboardingFlow::stepName(at).toStdString());
        const QImage picture = pictureOn(at);
        EXPECT_EQ(picture.size(), connect.size());
        EXPECT_TRUE(picture == connect) << "the same marks";
    }
}
