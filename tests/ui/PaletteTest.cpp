#include "support/TextContrast.h"
#include "ui/Palette.h"

#include <QList>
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

// A desktop's window and text colours as a palette, in every group.
QPalette desktop(QRgb window, QRgb text)
{
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, QColor::fromRgb(window));
        p.setColor(group, QPalette::WindowText, QColor::fromRgb(text));
    }
    return p;
}

// `top` over the opaque `ground`, as a painter lays it.
QColor laidOver(const QColor& top, const QColor& ground)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
                            float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}

// The window's text dimmed to an opacity, as a text in the window is painted in it.
QColor dimmedLabel(const QPalette& under, double opacity)
{
    return Palette::readableText(Palette::withOpacity(Palette::primaryLabel(under), opacity), under);
}

// What a text colour reads at over a window and over the window under a card's wash.
double leastOnTheGrounds(const QColor& text, const QPalette& under)
{
    const QColor window = under.color(QPalette::Window);
    const QColor card = laidOver(Palette::groundWash(under, 0.05), window);
    return std::min(test::contrastRatio(laidOver(text, window), window), test::contrastRatio(laidOver(text, card), card));
}

// Every text colour of ours, on every desktop: where it falls short of its bar over the
// window or a card, it moves toward the window's text until it reads (a text dimmed by
// opacity stays at 0.6 or less where that reads); where it reads, it stays as it is.
TEST(Palette, ATextColourOfOursReadsOnTheGroundsOfAnyDesktop)
{
    const struct {
        const char* name;
        QRgb window, text;
    } desktops[] = {
        {"light", 0xffefefef, 0xff000000},     {"dark", 0xff222020, 0xffffffff},
        {"Adwaita dark", 0xff353535, 0xffeeeeec}, {"mid grey", 0xff7f7f7f, 0xff000000},
        {"light grey", 0xffa0a0a0, 0xff000000}, {"dark grey", 0xff5a5a5a, 0xffffffff},
        {"low-contrast dark", 0xff2f2f2f, 0xff999999}, {"navy", 0xff1c2541, 0xffa0a4ae},
    };
    const struct {
        const char* name;
        QColor (*of)(const QPalette&);
        double bar;
    } colours[] = {
        {"secondary", [](const QPalette& p) { return Palette::secondaryText(p); }, 4.5},
        {"tertiary", [](const QPalette& p) { return Palette::tertiaryText(p); }, 3.0},
        {"primary at 0.45", [](const QPalette& p) { return dimmedLabel(p, 0.45); }, 3.0},
        {"primary at 0.6", [](const QPalette& p) { return dimmedLabel(p, 0.6); }, 3.0},
        {"primary at 0.65", [](const QPalette& p) { return dimmedLabel(p, 0.65); }, 4.5},
        {"ink", [](const QPalette& p) { return Palette::readableText(Palette::ink(Palette::appearanceOf(p)), p); }, 4.5},
    };
    for (const auto& d : desktops)
        for (const auto& c : colours) {
            SCOPED_TRACE(std::string(d.name) + ", " + c.name);
            const QPalette under = desktop(d.window, d.text);
            const QColor painted = c.of(under);
            const QColor text = QColor::fromRgb(d.text);
            // As good as the window's own text, where even it falls short.
            QColor best = text;
            best.setAlphaF(1.0f);
            const double bar = std::min(c.bar, leastOnTheGrounds(best, under));
            EXPECT_GE(leastOnTheGrounds(painted, under), bar) << painted.name(QColor::HexArgb).toStdString();
            if (c.bar == 3.0 && std::string(c.name).rfind("primary", 0) == 0) {
                QColor atSix = text;
                atSix.setAlphaF(0.6f);
                if (leastOnTheGrounds(atSix, under) >= 3.0) {
                    EXPECT_LE(painted.alphaF(), 0.6 + 1.0 / 255) << "stays dimmed";
                }
            }
        }
}

// A colour that reads well over both grounds is painted as it is; one that falls short
// is moved no further than it takes.
TEST(Palette, AColourThatReadsStaysAsItIs)
{
    const QPalette light = desktop(0xffefefef, 0xff000000);
    const QPalette dark = desktop(0xff222020, 0xffffffff);
    EXPECT_EQ(dimmedLabel(light, 0.85), Palette::withOpacity(QColor(Qt::black), 0.85));
    EXPECT_EQ(Palette::tertiaryText(light), Palette::tertiaryText(Appearance::Light));
    EXPECT_EQ(Palette::secondaryText(dark), Palette::secondaryText(Appearance::Dark));
    EXPECT_EQ(Palette::readableText(Palette::amber(), desktop(0xff222020, 0xffffffff)), Palette::amber());
    // The light secondary falls short on a card of the light desktop (4.15:1): it moves,
    // and stays near the value it was.
    const QColor moved = Palette::secondaryText(light);
    EXPECT_NE(moved, Palette::secondaryText(Appearance::Light));
    EXPECT_LT(leastOnTheGrounds(moved, light), 4.5 * 1.15);
}

// The texts of ours a surface paints on a ground of its own (a popover's body, a chip, a
// panel's glass) over desktops whose text stands out little: low-contrast dark ones whose
// text reads 4.73:1 and 4.70:1, one whose text cannot reach 4.5:1 at all (4.06:1), grey on
// navy.
struct OwnGroundCase {
    const char* name;
    QRgb window, text;
};

const OwnGroundCase kLowContrastDesktops[] = {
    {"low-contrast dark", 0xff222222, 0xff8c8c8c},
    {"low-contrast dark grey", 0xff2f2f2f, 0xff999999},
    {"lower-contrast dark", 0xff333333, 0xff929292},
    {"navy", 0xff1c2541, 0xffa0a4ae},
};

// The grounds of ours over such a desktop's window: the window itself, a darker body, a
// chip washed toward the text, a lighter row.
QList<std::pair<const char*, QColor>> ownGrounds(const QPalette& under)
{
    const QColor window = under.color(QPalette::Window);
    const QColor text = under.color(QPalette::WindowText);
    return {{"window", window},
            {"dark body", QColor(0x1f, 0x1f, 0x21)},
            {"chip", laidOver(Palette::withOpacity(text, 0.06), window)},
            {"lighter row", laidOver(Palette::withOpacity(text, 0.12), window)}};
}

double readsOn(const QColor& text, const QColor& ground)
{
    return test::contrastRatio(laidOver(text, ground), ground);
}

// Main texts reach 4.5:1 with a margin, or where the desktop's own text cannot, read a
// little better than it does on its window; dimmed texts reach 3:1 with a margin, stay at
// their opacity, and read clearly less than the main texts on the same ground.
TEST(Palette, OnAGroundOfOursTextsKeepTheirMarginAndDimmedOnesStayDimmer)
{
    for (const OwnGroundCase& d : kLowContrastDesktops)
        for (const auto& [groundName, ground] : ownGrounds(desktop(d.window, d.text))) {
            SCOPED_TRACE(std::string(d.name) + " on the " + groundName);
            const QPalette under = desktop(d.window, d.text);
            const QColor text = QColor::fromRgb(d.text);
            const double desktopsOwn = test::contrastRatio(text, QColor::fromRgb(d.window));
            const QColor main = Palette::readableTextOn(Palette::withOpacity(text, 0.85), ground, under);
            EXPECT_GE(readsOn(main, ground), std::min(4.5, desktopsOwn) * 1.05) << main.name(QColor::HexArgb).toStdString();
            for (const double opacity : {0.45, 0.55, 0.6}) {
                const QColor dimmed = Palette::readableTextOn(Palette::withOpacity(text, opacity), ground, under);
                EXPECT_GE(readsOn(dimmed, ground), 3.0 * 1.05) << opacity;
                EXPECT_LE(dimmed.alphaF(), 0.6 + 1.0 / 255) << opacity;
                EXPECT_LT(readsOn(dimmed, ground), 0.95 * readsOn(main, ground)) << opacity;
            }
            // The tertiary colour, made for desktops whose text is bright, fades where this one's is dim.
            const QColor tertiary = Palette::readableTextOn(Palette::tertiaryText(Appearance::Dark), ground, under);
            EXPECT_GE(readsOn(tertiary, ground), 3.0 * 1.05);
            EXPECT_LT(readsOn(tertiary, ground), 0.95 * readsOn(main, ground));
        }
}

// On a light fill of ours over a dark desktop (a cream row), a colour that falls short
// moves toward black, not toward the desktop's light text.
TEST(Palette, OnALightFillOfOursOverADarkDesktopATextDarkens)
{
    const QPalette dark = desktop(0xff222020, 0xffffffff);
    const QColor cream = Palette::amberSoftCream(Appearance::Dark);
    const QColor moved = Palette::readableTextOn(Palette::amber(), cream, dark);
    EXPECT_GE(readsOn(moved, cream), 4.5);
    EXPECT_LT(moved.lightnessF(), Palette::amber().lightnessF());
    // The desktop's own grounds are met as before: what reads stays as it is.
    EXPECT_EQ(Palette::readableTextOn(Palette::amberInk(), cream, dark), Palette::amberInk());
}

// A card's wash turns away from the text where washing toward it would leave no colour
// that reads on the card; elsewhere it is the text at the opacity, whatever the group.
TEST(Palette, ACardsWashKeepsTheWindowsTextReadable)
{
    const struct {
        const char* name;
        QRgb window, text, wash;
    } cases[] = {
        {"light", 0xffefefef, 0xff000000, 0xff000000},
        {"dark", 0xff222020, 0xffffffff, 0xffffffff},
        {"mid grey", 0xff7f7f7f, 0xff000000, 0xffffffff},
        {"dark grey", 0xff5a5a5a, 0xffffffff, 0xff000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPalette under = desktop(c.window, c.text);
        const QColor wash = Palette::groundWash(under, 0.05);
        EXPECT_EQ(wash.rgb(), QColor::fromRgb(c.wash).rgb());
        EXPECT_NEAR(wash.alphaF(), 0.05, 1.0 / 255);
        const QColor card = laidOver(wash, QColor::fromRgb(c.window));
        // Where the window's text reads at less than 7:1, a card costs it nothing.
        EXPECT_GE(test::contrastRatio(QColor::fromRgb(c.text), card),
                  std::min(7.0, test::contrastRatio(QColor::fromRgb(c.text), QColor::fromRgb(c.window))));
    }
    // A style that dims inactive windows' text does not turn their cards.
    QPalette adwaita = desktop(0xff353535, 0xffeeeeec);
    adwaita.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x91, 0x91, 0x90));
    adwaita.setCurrentColorGroup(QPalette::Inactive);
    EXPECT_EQ(Palette::groundWash(adwaita, 0.05).rgb(), QColor(0x91, 0x91, 0x90).rgb());
}

} // namespace

