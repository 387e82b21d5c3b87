#include "app/ReadableSurfaces.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

const QList<ReadableSurface>& allSurfaces()
{
    static const QList<ReadableSurface> surfaces = [] {
        QList<ReadableSurface> all = setupSurfaces();
        all += floatingSurfaces();
        return all;
    }();
    return surfaces;
}

struct Reading {
    QImage pixels;
    QList<PaintedText> texts;
};

Reading readUnder(const ReadableSurface& surface, Appearance appearance)
{
    DesktopLook look(appearance);
    ShownSurface shown = surface.show();
    if (!shown.window)
        return {};
    settleLayouts();
    const QColor backdrop = QApplication::palette().color(QPalette::Window);
    return {renderedPixels(shown.window, backdrop), measuredTexts(shown.window, backdrop)};
}

class ReadableText : public testing::TestWithParam<std::tuple<int, Appearance>> {};

// Every text stands out from what lies behind it: 4.5:1, or 3:1 where it is dimmed on
// purpose, measured from the pixels the program paints under a light and a dark desktop.
TEST_P(ReadableText, EveryTextStandsOutFromItsGround)
{
    const auto [index, appearance] = GetParam();
    const ReadableSurface& surface = allSurfaces().at(index);
    DesktopLook look(appearance);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    settleLayouts();
    const QColor backdrop = QApplication::palette().color(QPalette::Window);
    const QList<PaintedText> texts = measuredTexts(shown.window, backdrop);
    QStringList read;
    for (const PaintedText& text : texts) {
        if (!text.measured)
            continue;
        read << text.text;
        // A switched-off control is faint on purpose; fixed colours are the Part's or the desktop's.
        if (text.inactive || surface.fixedColours.contains(text.text))
            continue;
        const bool dimmed = isDimmed(text, QApplication::palette()) || surface.dimmed.contains(text.text);
        const double least = dimmed ? 3.0 : 4.5;
        EXPECT_GE(text.ratio, least) << '"' << text.text.toStdString() << "\" " << text.glyph.name().toStdString()
                                     << " on " << text.ground.name().toStdString() << " at "
                                     << text.box.x() << ',' << text.box.y();
    }
    for (const QString& text : surface.mustRead)
        EXPECT_TRUE(std::any_of(read.cbegin(), read.cend(), [&](const QString& r) { return r.contains(text); }))
            << "not read: " << text.toStdString();
}

// A surface drawn light whatever the desktop paints the same pixels under both palettes.
TEST_P(ReadableText, LightSurfacesIgnoreTheDesktop)
{
    const auto [index, appearance] = GetParam();
    const ReadableSurface& surface = allSurfaces().at(index);
    if (!surface.drawnLight || appearance == Appearance::Light)
        GTEST_SKIP() << "follows the desktop";
    const Reading light = readUnder(surface, Appearance::Light);
    const Reading dark = readUnder(surface, Appearance::Dark);
    ASSERT_FALSE(light.pixels.isNull());
    EXPECT_TRUE(light.pixels == dark.pixels) << surface.name.toStdString();
}

std::string caseName(const testing::TestParamInfo<std::tuple<int, Appearance>>& info)
{
    QString name = allSurfaces().at(std::get<0>(info.param)).name;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
    return (name + (std::get<1>(info.param) == Appearance::Dark ? QStringLiteral("_Dark") : QStringLiteral("_Light")))
        .toStdString();
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReadableText);

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableText,
                         testing::Combine(testing::Range(0, int(allSurfaces().size())),
                                          testing::Values(Appearance::Light, Appearance::Dark)),
                         caseName);

} // namespace
