#include "app/ReadableSurfaces.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QHash>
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
    QList<ReadText> texts;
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

// The least ratio each text reads at.
QHash<QString, double> leastRatios(const QList<ReadText>& texts)
{
    QHash<QString, double> least;
    for (const ReadText& text : texts)
        if (text.measured)
            least[text.text] = least.contains(text.text) ? std::min(least[text.text], text.ratio) : text.ratio;
    return least;
}

// How much worse than under a light desktop a faint text may read under a dark one:
// the light ground of a translucent surface darkens a little over a dark desktop.
constexpr double kFaintDrift = 0.9;

class ReadableText : public testing::TestWithParam<std::tuple<int, Appearance>> {};

// Every text stands out from what lies behind it: 4.5:1, or 3:1 where it is dimmed on
// purpose, measured from the pixels the program paints under a light and a dark desktop.
// A text the light look keeps faint reads no worse under the dark one.
TEST_P(ReadableText, EveryTextStandsOutFromItsGround)
{
    const auto [index, appearance] = GetParam();
    const ReadableSurface& surface = allSurfaces().at(index);
    // Faint texts are held to what they read at under a light desktop.
    QHash<QString, double> inLight;
    if (appearance == Appearance::Dark && !surface.faint.isEmpty())
        inLight = leastRatios(readUnder(surface, Appearance::Light).texts);
    DesktopLook look(appearance);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    settleLayouts();
    const QColor backdrop = QApplication::palette().color(QPalette::Window);
    const QList<ReadText> texts = measuredTexts(shown.window, backdrop);
    QStringList read;
    for (const ReadText& text : texts) {
        if (!text.measured)
            continue;
        read << text.text;
        // A switched-off control is faint on purpose: no contrast is asked of it.
        if (text.inactive)
            continue;
        if (surface.faint.contains(text.text)) {
            if (appearance == Appearance::Dark) {
                EXPECT_TRUE(inLight.contains(text.text)) << "not read under a light desktop: " << text.text.toStdString();
                EXPECT_GE(text.ratio, kFaintDrift * inLight.value(text.text))
                    << '"' << text.text.toStdString() << "\" " << text.glyph.name().toStdString() << " on "
                    << text.ground.name().toStdString() << ", " << inLight.value(text.text) << " under a light desktop";
            }
            continue;
        }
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

std::string caseName(const testing::TestParamInfo<std::tuple<int, Appearance>>& info)
{
    QString name = allSurfaces().at(std::get<0>(info.param)).name;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
    return (name + (std::get<1>(info.param) == Appearance::Dark ? QStringLiteral("_Dark") : QStringLiteral("_Light")))
        .toStdString();
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableText,
                         testing::Combine(testing::Range(0, int(allSurfaces().size())),
                                          testing::Values(Appearance::Light, Appearance::Dark)),
                         caseName);

// The surfaces drawn light whatever the desktop, by their index in the table.
std::vector<int> lightSurfaces()
{
    std::vector<int> light;
    for (int i = 0; i < int(allSurfaces().size()); ++i)
        if (allSurfaces().at(i).drawnLight)
            light.push_back(i);
    return light;
}

class LightSurface : public testing::TestWithParam<int> {};

// A surface drawn light whatever the desktop paints the same pixels under both palettes.
TEST_P(LightSurface, IgnoresTheDesktop)
{
    const ReadableSurface& surface = allSurfaces().at(GetParam());
    const Reading light = readUnder(surface, Appearance::Light);
    const Reading dark = readUnder(surface, Appearance::Dark);
    ASSERT_FALSE(light.pixels.isNull());
    EXPECT_TRUE(light.pixels == dark.pixels) << surface.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LightSurface, testing::ValuesIn(lightSurfaces()),
                         [](const testing::TestParamInfo<int>& info) {
                             QString name = allSurfaces().at(info.param).name;
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
                             return name.toStdString();
                         });

} // namespace
