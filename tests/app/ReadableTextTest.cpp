#include "app/ReadableRules.h"
#include "app/ReadableSurfaces.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QHash>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace velled::test;

namespace {

const Desktop kDarkDesktops[] = {Desktop::fusionDark, Desktop::gtkDark, Desktop::adwaitaDark};

class ReadableText : public testing::TestWithParam<std::tuple<int, Desktop>> {};

// Every text stands out from what lies behind it: 4.5:1 (no more than the desktop's own
// text reads on its window), or 3:1 where it is dimmed on purpose, and a dimmed text looks
// dimmer than the main texts beside it; measured from the pixels the program paints under
// a light desktop, a mid grey and six dark ones (three of them low in contrast: grey on dark
// grey, grey on navy, grey on near-black); a text the light look keeps faint reads no worse under a dark one.
// And every text, ground and line in an adaptive colour is painted in its value for the
// window it stands in.
TEST_P(ReadableText, EveryTextStandsOutFromItsGround)
{
    const auto [index, desktop] = GetParam();
    if (const QString missing = desktopMissing(desktop); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const ReadableSurface& surface = everySurface().at(index);
    const Bars bars = barsFor(surface, desktop);
    expectReadable(surface, readUnder(surface, desktop), bars);
}

std::string caseName(const testing::TestParamInfo<std::tuple<int, Desktop>>& info)
{
    return plainCellName(everySurface().at(std::get<0>(info.param)).name) + '_' + desktopName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableText,
                         testing::Combine(testing::Range(0, int(everySurface().size())),
                                          testing::Values(Desktop::light, Desktop::fusionDark, Desktop::gtkDark,
                                                          Desktop::adwaitaDark, Desktop::midGrey, Desktop::dimDark,
                                                          Desktop::navy, Desktop::nearBlack)),
                         caseName);

// The surfaces drawn light whatever the desktop, by their index in the table.
std::vector<int> lightSurfaces()
{
    std::vector<int> light;
    for (int i = 0; i < int(tableSurfaces().size()); ++i)
        if (tableSurfaces().at(i).drawnLight)
            light.push_back(i);
    return light;
}

// Set in the process a cell under the GTK desktop starts: there the cell only writes the
// surface's pixels under a light desktop to this file.
constexpr char kLightPixelsTo[] = "VELLED_TEST_LIGHT_PIXELS_TO";

// The pixels the surface paints under a light desktop in a process started without the
// GTK platform theme, by the same cell run there: the theme is the process's, so the
// light look of this process cannot stand for it.
QImage lightPixelsWithoutTheTheme()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("light.png"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"VELLED_TEST_DESKTOP", "QT_QPA_PLATFORMTHEME", "GTK_THEME", "DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QString::fromLatin1(kLightPixelsTo), file);
    const testing::TestInfo* cell = testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(cell->test_suite_name()),
                                                            QLatin1String(cell->name()))});
    if (!child.waitForFinished(kWaitLimitMs * 6) || child.exitCode() != 0) {
        ADD_FAILURE() << "the light process failed: " << child.readAllStandardOutput().toStdString();
        return {};
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// How many pixels differ, and the first that does.
std::string differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    return std::to_string(count) + " pixels differ, the first at " + std::to_string(first.x()) + ','
        + std::to_string(first.y()) + ": " + QColor(a.pixel(first)).name().toStdString() + " in light, "
        + QColor(b.pixel(first)).name().toStdString() + " here";
}

class LightSurface : public testing::TestWithParam<std::tuple<int, Desktop>> {};

// The light desktop beside a dark one: the same style, its light palette.
Desktop lightBeside(Desktop dark)
{
    return dark == Desktop::adwaitaDark ? Desktop::adwaitaLight : Desktop::light;
}

// A surface drawn light whatever the desktop paints the same pixels under every dark
// desktop as under the light one of the same style (a style draws its fields and scroll
// bars to its own measures).
TEST_P(LightSurface, IgnoresTheDesktop)
{
    const auto [index, desktop] = GetParam();
    const ReadableSurface& surface = tableSurfaces().at(index);
    if (const QString to = qEnvironmentVariable(kLightPixelsTo); !to.isEmpty()) {
        const Reading light = readUnder(surface, Desktop::light);
        ASSERT_FALSE(light.pixels.isNull());
        ASSERT_TRUE(light.pixels.save(to, "PNG"));
        return;
    }
    for (const Desktop needed : {desktop, lightBeside(desktop)})
        if (const QString missing = desktopMissing(needed); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    const QImage light =
        desktop == Desktop::gtkDark ? lightPixelsWithoutTheTheme() : readUnder(surface, lightBeside(desktop)).pixels;
    const QImage dark = readUnder(surface, desktop).pixels;
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_TRUE(light == dark) << surface.name.toStdString() << ": " << differences(light, dark);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LightSurface,
                         testing::Combine(testing::ValuesIn(lightSurfaces()), testing::ValuesIn(kDarkDesktops)),
                         caseName);

// The real desktops give the look the table stands on: the GTK theme's palette with
// Fusion, and the Adwaita-Dark style's palette, whose inactive windows are dimmed.
class Desktops : public testing::TestWithParam<Desktop> {};

TEST_P(Desktops, GiveTheirLook)
{
    const Desktop desktop = GetParam();
    if (const QString missing = desktopMissing(desktop); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const struct {
        Desktop desktop;
        const char* style;
        QRgb window, text, inactiveText;
    } looks[] = {
        {Desktop::gtkDark, "fusion", 0xff323232, 0xfff0f0f0, 0xfff0f0f0},
        {Desktop::adwaitaDark, "adwaita-dark", 0xff353535, 0xffeeeeec, 0xff919190},
    };
    const auto* look =
        std::find_if(std::begin(looks), std::end(looks), [&](const auto& l) { return l.desktop == desktop; });
    ASSERT_NE(look, std::end(looks));
    DesktopLook set(desktop);
    QWidget window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(QApplication::style()->name().toLower().toStdString(), look->style);
    EXPECT_EQ(window.palette().color(QPalette::Active, QPalette::Window).rgba(), look->window);
    EXPECT_EQ(window.palette().color(QPalette::Active, QPalette::WindowText).rgba(), look->text);
    EXPECT_EQ(window.palette().color(QPalette::Inactive, QPalette::WindowText).rgba(), look->inactiveText);
    // A window that is not active is painted in the inactive colours.
    EXPECT_FALSE(window.isActiveWindow());
    EXPECT_EQ(window.palette().currentColorGroup(), QPalette::Inactive);
}

INSTANTIATE_TEST_SUITE_P(Table, Desktops, testing::Values(Desktop::gtkDark, Desktop::adwaitaDark),
                         [](const testing::TestParamInfo<Desktop>& info) {
                             return std::string("Desktop_") + desktopName(info.param);
                         });

// The light desktop's palette, kept as fixed values so that it stays light under a dark
// platform theme, is Fusion's own where no theme gives another.
TEST(Desktops, TheLightOneIsFusionsOwn)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette own = fusion->standardPalette();
    const QPalette kept = lightDesktopPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            if (r != QPalette::NoRole) {
                EXPECT_EQ(kept.color(group, r).rgba(), own.color(group, r).rgba()) << "group " << group << ", role " << role;
            }
        }
}

} // namespace
