// Every surface built under one desktop appearance and switched to the other while it is
// open reads as well as one built under the second: a desktop that turns dark at sunset
// does this every day.
#include "app/ReadableRules.h"
#include "app/ReadableSurfaces.h"
#include "picker/PickerWidgets.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QMenu>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// The table's surfaces, and those beside it that work colours out of their own.
const QList<ReadableSurface>& switchedSurfaces()
{
    static const QList<ReadableSurface> surfaces = [] {
        QList<ReadableSurface> all = setupSurfaces();
        all += floatingSurfaces();
        all += surfacesBesideTheTable();
        return all;
    }();
    return surfaces;
}

Appearance other(Appearance a)
{
    return a == Appearance::Dark ? Appearance::Light : Appearance::Dark;
}

// The desktop turning to `to` while the program runs, as desktops do it: the new palette
// handed to the program, the style set again, and a theme change sent to every window.
// Qt hands the new palette to the windows on a later turn: delivered here.
void switchDesktopTo(Appearance to)
{
    QApplication::setPalette(to == Appearance::Dark ? darkDesktopPalette() : lightDesktopPalette());
    QApplication::setStyle(QStringLiteral("Fusion"));
    QEvent theme(QEvent::ThemeChange);
    for (QWindow* window : QGuiApplication::topLevelWindows())
        QCoreApplication::sendEvent(window, &theme);
    QCoreApplication::sendPostedEvents();
    settleLayouts();
}

// The texts the surface paints when built under a desktop of `appearance`.
QList<ReadText> textsBuiltUnder(const ReadableSurface& surface, Appearance appearance)
{
    DesktopLook look(appearance);
    ShownSurface shown = surface.show();
    return shown.window ? readNow(shown.window) : QList<ReadText>{};
}

std::string surfaceCaseName(const QString& surface, Appearance from)
{
    QString name = surface;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
    return (name + (from == Appearance::Light ? QStringLiteral("_LightToDark") : QStringLiteral("_DarkToLight")))
        .toStdString();
}

class ReadableAfterSwitch : public testing::TestWithParam<std::tuple<int, Appearance>> {};

// Built under one appearance, then switched to the other: every text reads at its bar
// under the new one.
TEST_P(ReadableAfterSwitch, EveryTextReadsUnderTheNewAppearance)
{
    const auto [index, from] = GetParam();
    const Appearance to = other(from);
    const ReadableSurface& surface = switchedSurfaces().at(index);
    // Faint texts are held to what they read at under a light desktop.
    QHash<QString, double> inLight;
    if (from == Appearance::Dark && !surface.faint.isEmpty())
        inLight = leastRatioOfEach(textsBuiltUnder(surface, Appearance::Light));

    DesktopLook look(from);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    if (from == Appearance::Light)
        inLight = leastRatioOfEach(readNow(shown.window));
    switchDesktopTo(to);
    ASSERT_TRUE(shown.window);
    expectEveryTextReads(surface, readNow(shown.window), to, inLight);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableAfterSwitch,
                         testing::Combine(testing::Range(0, int(switchedSurfaces().size())),
                                          testing::Values(Appearance::Light, Appearance::Dark)),
                         [](const testing::TestParamInfo<std::tuple<int, Appearance>>& info) {
                             return surfaceCaseName(switchedSurfaces().at(std::get<0>(info.param)).name,
                                                    std::get<1>(info.param));
                         });

// Pictures a surface draws in the colours of its look, which the texts do not show: the
// weekly card window's buttons and its format menu's tick, the status dots of Settings'
// About.
struct Pictures {
    QString surface;
    std::function<QList<QImage>(QWidget* window)> of;
};

QImage widgetPicture(QWidget* widget)
{
    return renderedPixels(widget, QApplication::palette().color(QPalette::Window));
}

const Pictures pictureCases[] = {
    {QStringLiteral("Weekly card Classic"),
     [](QWidget* window) {
         QList<QImage> pictures;
         for (QToolButton* button : window->findChildren<QToolButton*>()) {
             pictures << widgetPicture(button);
             if (button->menu())
                 for (const QAction* action : button->menu()->actions())
                     if (!action->icon().isNull())
                         pictures << action->icon().pixmap(14).toImage();
         }
         return pictures;
     }},
    {QStringLiteral("Settings About"),
     [](QWidget* window) {
         QList<QImage> pictures;
         for (SymbolIcon* dot : window->findChildren<SymbolIcon*>())
             if (dot->parentWidget()->objectName() == QLatin1String("healthRow"))
                 pictures << widgetPicture(dot);
         return pictures;
     }},
};

const ReadableSurface& surfaceNamed(const QString& name)
{
    for (const ReadableSurface& surface : switchedSurfaces())
        if (surface.name == name)
            return surface;
    ADD_FAILURE() << "no surface " << name.toStdString();
    return switchedSurfaces().first();
}

class PicturesAfterSwitch : public testing::TestWithParam<std::tuple<int, Appearance>> {};

// Built under one appearance, then switched to the other: the pictures are those the
// surface draws when built under the new one.
TEST_P(PicturesAfterSwitch, AreDrawnAsUnderTheNewAppearance)
{
    const auto [index, from] = GetParam();
    const Pictures& pictures = pictureCases[index];
    const ReadableSurface& surface = surfaceNamed(pictures.surface);
    QList<QImage> fresh;
    {
        DesktopLook look(other(from));
        ShownSurface shown = surface.show();
        ASSERT_TRUE(shown.window);
        settleLayouts();
        fresh = pictures.of(shown.window);
    }
    ASSERT_FALSE(fresh.isEmpty());

    DesktopLook look(from);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window);
    switchDesktopTo(other(from));
    const QList<QImage> switched = pictures.of(shown.window);
    ASSERT_EQ(switched.size(), fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i)
        EXPECT_TRUE(switched.at(i) == fresh.at(i)) << "picture " << i << " keeps the look it was built in";
}

INSTANTIATE_TEST_SUITE_P(Surfaces, PicturesAfterSwitch,
                         testing::Combine(testing::Range(0, int(std::size(pictureCases))),
                                          testing::Values(Appearance::Light, Appearance::Dark)),
                         [](const testing::TestParamInfo<std::tuple<int, Appearance>>& info) {
                             return surfaceCaseName(pictureCases[std::get<0>(info.param)].surface,
                                                    std::get<1>(info.param));
                         });

} // namespace
