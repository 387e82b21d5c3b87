#include "ui/AppearanceWatch.h"

#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace velled::test;

namespace {

// How the desktop turns to another appearance while the program runs.
enum class Switch {
    // A new palette handed to the program (qt6ct, a desktop's colour scheme).
    palette,
    // Another style whose own palette the program takes (light Fusion, Adwaita-Dark).
    style,
    // A platform theme's change: its new palette, then a theme change to every window.
    theme,
};

// The application's look as a desktop of `appearance` gives it, made the way `how` makes
// it. A style switch takes the style's own palette: no palette is set on the program.
bool lookOf(Appearance appearance, Switch how)
{
    if (how == Switch::style) {
        QStyle* style = QStyleFactory::create(appearance == Appearance::Dark ? QStringLiteral("Adwaita-Dark")
                                                                            : QStringLiteral("Fusion"));
        if (!style)
            return false;
        QApplication::setPalette(QPalette());
        QApplication::setStyle(style);
    } else {
        QApplication::setPalette(appearance == Appearance::Dark ? darkDesktopPalette() : lightDesktopPalette());
    }
    if (how == Switch::theme) {
        QEvent theme(QEvent::ThemeChange);
        for (QWindow* window : QGuiApplication::topLevelWindows())
            QCoreApplication::sendEvent(window, &theme);
    }
    // Qt hands the new palette to the windows on a later turn.
    QCoreApplication::sendPostedEvents();
    return true;
}

// The application's look put back after each test.
class AppearanceWatchTest : public testing::TestWithParam<std::tuple<Switch, Appearance>> {
protected:
    void TearDown() override
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(m_palette);
    }

private:
    QPalette m_palette = QApplication::palette();
};

// A window with a label whose text is the program's ink, as the status card's message is.
struct InkLabel {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel* label = new QLabel(QStringLiteral("Couldn't mark the task done"), window.get());

    InkLabel()
    {
        (new QVBoxLayout(window.get()))->addWidget(label);
        AppearanceWatch::keepTextColor(label, [](const QPalette& under) { return Palette::ink(Palette::appearanceOf(under)); });
        window->show();
    }
    QColor ink() const { return label->palette().color(QPalette::Active, QPalette::WindowText); }
};

// Built under one appearance and switched to the other, the label's ink is the new
// appearance's: the switch is read from what the label sits on, not from the ink it was
// given (the light ink on a dark window reads as a light palette).
TEST_P(AppearanceWatchTest, ColoursFollowASwitchOfTheDesktop)
{
    const auto [how, from] = GetParam();
    const Appearance to = from == Appearance::Dark ? Appearance::Light : Appearance::Dark;
    if (!lookOf(from, how))
        GTEST_SKIP() << "the Adwaita-Dark style is not installed";
    InkLabel shown;
    ASSERT_EQ(shown.ink(), Palette::ink(from));
    ASSERT_TRUE(lookOf(to, how));
    EXPECT_EQ(shown.ink(), Palette::ink(to));
    EXPECT_GE(contrastRatio(shown.ink(), shown.label->palette().color(QPalette::Active, QPalette::Window)), 4.5);
}

std::string switchName(const testing::TestParamInfo<std::tuple<Switch, Appearance>>& info)
{
    const char* how[] = {"Palette", "Style", "Theme"};
    return std::string(how[int(std::get<0>(info.param))]) +
        (std::get<1>(info.param) == Appearance::Light ? "_LightToDark" : "_DarkToLight");
}

INSTANTIATE_TEST_SUITE_P(Switches, AppearanceWatchTest,
                         testing::Combine(testing::Values(Switch::palette, Switch::style, Switch::theme),
                                          testing::Values(Appearance::Light, Appearance::Dark)),
                         switchName);

// A window that takes a palette of its own (the pill over a full-screen window) hands its
// appearance to what it holds, and takes it back.
TEST(AppearanceWatch, ColoursFollowTheirWindowsOwnPalette)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(lightDesktopPalette());
    QCoreApplication::sendPostedEvents();
    InkLabel shown;
    shown.window->setPalette(darkDesktopPalette());
    EXPECT_EQ(shown.ink(), Palette::ink(Appearance::Dark));
    shown.window->setPalette(QPalette());
    EXPECT_EQ(shown.ink(), Palette::ink(Appearance::Light));
    QApplication::setPalette(before);
}

// A widget with a style sheet of its own, which Qt does not hand its parent's palette
// (as the weekly card's buttons have), follows the window it sits on, also after it is
// moved into another one.
TEST(AppearanceWatch, ColoursFollowTheWindowAWidgetIsMovedTo)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(lightDesktopPalette());
    QCoreApplication::sendPostedEvents();
    InkLabel shown;
    shown.label->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    QWidget other;
    shown.label->setParent(&other);
    other.show();
    other.setPalette(darkDesktopPalette());
    EXPECT_EQ(shown.ink(), Palette::ink(Appearance::Dark));
    shown.window->setPalette(darkDesktopPalette());
    other.setPalette(QPalette());
    EXPECT_EQ(shown.ink(), Palette::ink(Appearance::Light));
    QApplication::setPalette(before);
}

} // namespace
