#include "platform/ThemePalettes.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace velled;

namespace {

// As qt6ct hands out a new palette when its settings change: the application's palette,
// then to every widget a ThemeChange and the same palette set on it. Its order is a
// hash's; here what a widget holds comes before it, so that the roles the palette leaves
// unset are still the old look's where they are taken from.
void handOutAsQt6ctDoes(const QPalette& theme)
{
    QApplication::setPalette(theme);
    QWidgetList widgets = QApplication::allWidgets();
    const auto depth = [](const QWidget* w) {
        int d = 0;
        for (; w; w = w->parentWidget())
            ++d;
        return d;
    };
    std::stable_sort(widgets.begin(), widgets.end(), [&](QWidget* a, QWidget* b) { return depth(a) > depth(b); });
    for (QWidget* widget : widgets) {
        QEvent change(QEvent::ThemeChange);
        QApplication::sendEvent(widget, &change);
        widget->setPalette(theme);
    }
}

QPalette dark()
{
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, QColor(0x22, 0x20, 0x20));
        p.setColor(group, QPalette::WindowText, Qt::white);
        p.setColor(group, QPalette::Base, QColor(0x2b, 0x29, 0x29));
        p.setColor(group, QPalette::Text, Qt::white);
    }
    return p;
}

// A theme's palette as a colour scheme gives it, every role set; and as a style's own,
// which leaves some unset (their links, say).
struct ThemePalette {
    const char* name;
    QPalette (*palette)();
};

const ThemePalette kThemePalettes[] = {
    {"EveryRoleSet",
     [] {
         QPalette p = dark();
         for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
             for (int role = 0; role < QPalette::NColorRoles; ++role)
                 p.setBrush(group, QPalette::ColorRole(role), p.brush(group, QPalette::ColorRole(role)));
         return p;
     }},
    {"SomeRolesUnset", dark},
};

class ThemePalettes : public testing::TestWithParam<int> {};

// Each widget gets back what it set itself and takes the rest from what it sits on: a
// plain one follows the new palette, a label keeps its own text colour, a window drawn
// light keeps its palette and what it holds goes on taking it.
TEST_P(ThemePalettes, EachWidgetKeepsWhatItSetItself)
{
    const QPalette before = QApplication::palette();
    // The look before: its links another blue than the one the new palette leaves them.
    QPalette previous = before;
    previous.setColor(QPalette::Link, QColor(0x35, 0x84, 0xe4));
    QApplication::setPalette(previous);
    const QPalette theme = kThemePalettes[GetParam()].palette();
    const QColor own(0x6b, 0x6b, 0x73);
    QWidget window;
    auto* plain = new QWidget(&window);
    auto* label = new QLabel(QStringLiteral("Pick the folder"), &window);
    QPalette labelPalette;
    labelPalette.setColor(QPalette::WindowText, own);
    label->setPalette(labelPalette);
    QWidget light;
    QPalette lightPalette;
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        lightPalette.setColor(QPalette::ColorRole(role), role == QPalette::WindowText ? QColor(0x1a, 0x1a, 0x1f) : Qt::white);
    light.setPalette(lightPalette);
    auto* inLight = new QLabel(QStringLiteral("Always just one thing"), &light);
    window.show();
    light.show();

    handOutAsQt6ctDoes(theme);

    EXPECT_FALSE(plain->testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(plain->palette().color(QPalette::Window), QColor(0x22, 0x20, 0x20));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), own);
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0x22, 0x20, 0x20));
    for (QWidget* drawnLight : {&light, static_cast<QWidget*>(inLight)}) {
        EXPECT_EQ(drawnLight->palette().color(QPalette::Window), Qt::white);
        EXPECT_EQ(drawnLight->palette().color(QPalette::WindowText), QColor(0x1a, 0x1a, 0x1f));
    }
    QApplication::setPalette(before);
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemePalettes, testing::Range(0, int(std::size(kThemePalettes))),
                         [](const testing::TestParamInfo<int>& info) { return kThemePalettes[info.param].name; });

// A palette the program sets on a widget stays, however close to a ThemeChange it comes:
// one other than the application's right after, or the application's own on a later turn
// of the event loop after a ThemeChange of Qt's.
TEST(ThemePalettes, APaletteTheProgramSetsStays)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark());
    QWidget widget;
    widget.show();
    QPalette own = dark();
    own.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf2));
    QEvent change(QEvent::ThemeChange);
    QApplication::sendEvent(&widget, &change);
    widget.setPalette(own);
    EXPECT_EQ(widget.palette().color(QPalette::WindowText), QColor(0xf0, 0xf0, 0xf2));

    QWidget later;
    later.show();
    QApplication::sendEvent(&later, &change);
    QCoreApplication::processEvents();
    later.setPalette(QApplication::palette());
    EXPECT_TRUE(later.testAttribute(Qt::WA_SetPalette));
    QApplication::setPalette(before);
}

} // namespace
