#include "ui/Palette.h"

#include <QPalette>

#include <gtest/gtest.h>

using namespace velled;

namespace {

void expectRgb(const QColor& c, double r, double g, double b)
{
    EXPECT_NEAR(c.redF(), r, 1e-4);
    EXPECT_NEAR(c.greenF(), g, 1e-4);
    EXPECT_NEAR(c.blueF(), b, 1e-4);
    EXPECT_DOUBLE_EQ(c.alphaF(), 1.0);
}

TEST(Palette, FixedColoursHaveTheirValues)
{
    struct Case {
        const char* name;
        const QColor& colour;
        double r, g, b;
    } cases[] = {
        {"amber", Palette::amber(), 0.961, 0.62, 0.043},
        {"amberDeep", Palette::amberDeep(), 0.647, 0.357, 0.0},
        {"amberSoft", Palette::amberSoft(), 1.0, 0.847, 0.659},
        {"amberGlow", Palette::amberGlow(), 0.95, 0.65, 0.3},
        {"amberInk", Palette::amberInk(), 0.31, 0.16, 0.02},
        {"successGreen", Palette::successGreen(), 0.22, 0.75, 0.42},
        {"buttonInk", Palette::buttonInk(), 0.08, 0.08, 0.1},
        {"notionBrand", Palette::notionBrand(), 0.11, 0.11, 0.118},
        {"trelloBrand", Palette::trelloBrand(), 0.0, 0.475, 0.749},
        {"remindersBrand", Palette::remindersBrand(), 1.0, 0.231, 0.188},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRgb(c.colour, c.r, c.g, c.b);
    }
    // Built once and shared.
    EXPECT_EQ(&Palette::amber(), &Palette::amber());
    EXPECT_EQ(&Palette::ink(Appearance::Dark), &Palette::ink(Appearance::Dark));
}

TEST(Palette, BrandColourBySourceId)
{
    EXPECT_EQ(Palette::brandColor(QStringLiteral("notion")), Palette::notionBrand());
    EXPECT_EQ(Palette::brandColor(QStringLiteral("notion-page")), Palette::notionBrand());
    EXPECT_EQ(Palette::brandColor(QStringLiteral("trello")), Palette::trelloBrand());
    EXPECT_EQ(Palette::brandColor(QStringLiteral("apple-reminders")), Palette::remindersBrand());
    EXPECT_FALSE(Palette::brandColor(QStringLiteral("obsidian")).isValid());
}

TEST(Palette, AssetColoursSuitTheirAppearance)
{
    const QColor* text[] = {&Palette::ink(Appearance::Light), &Palette::ink2(Appearance::Light),
                            &Palette::secondaryText(Appearance::Light), &Palette::tertiaryText(Appearance::Light)};
    const QColor* darkText[] = {&Palette::ink(Appearance::Dark), &Palette::ink2(Appearance::Dark),
                                &Palette::secondaryText(Appearance::Dark), &Palette::tertiaryText(Appearance::Dark)};
    // Texts stay readable on their paper, strongest first.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(text[i]->lightnessF() + 0.25, Palette::paper(Appearance::Light).lightnessF());
        EXPECT_GT(darkText[i]->lightnessF(), Palette::paper(Appearance::Dark).lightnessF() + 0.25);
        if (i > 0) {
            EXPECT_GT(text[i]->lightnessF(), text[i - 1]->lightnessF());
            EXPECT_LT(darkText[i]->lightnessF(), darkText[i - 1]->lightnessF());
        }
    }
}

TEST(Palette, AppearanceAndOpacity)
{
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    EXPECT_EQ(Palette::appearanceOf(light), Appearance::Light);
    EXPECT_EQ(Palette::appearanceOf(dark), Appearance::Dark);
    EXPECT_EQ(Palette::primaryLabel(dark), QColor(240, 240, 240));

    expectRgb(Palette::panelSurface(Appearance::Dark), 0.12, 0.12, 0.13);
    expectRgb(Palette::panelSurface(Appearance::Light), 1, 1, 1);
    EXPECT_NEAR(Palette::panelHairline(Appearance::Dark).alphaF(), 0.1, 1e-3);
    EXPECT_EQ(Palette::panelHairline(Appearance::Dark).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(Palette::panelHairline(Appearance::Light).rgb(), QColor(Qt::black).rgb());

    const QColor half = Palette::withOpacity(Palette::withOpacity(Palette::amber(), 0.5), 0.5);
    EXPECT_NEAR(half.alphaF(), 0.25, 1e-3);
    EXPECT_EQ(half.rgb(), Palette::amber().rgb());
}

} // namespace
