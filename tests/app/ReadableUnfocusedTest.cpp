// The pill, its panels, the toasts and the popovers read under a style that dims the
// windows that do not have the focus: the windows that never take it would otherwise be
// dimmed all the time.
#include "app/ReadableRules.h"
#include "app/ReadableSurfaces.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// History is a pane of the Settings window, which takes the focus: when another window
// has it, the style dims Settings as it dims every window of the desktop.
const QList<ReadableSurface>& unfocusedSurfaces()
{
    static const QList<ReadableSurface> surfaces = [] {
        QList<ReadableSurface> all = floatingSurfaces() << typingASubtask();
        all.removeIf([](const ReadableSurface& s) { return s.name == QLatin1String("History"); });
        return all;
    }();
    return surfaces;
}

// The real Adwaita-Dark style with its own palette, for as long as it lives: its inactive
// text (#919190) is dimmed far below its active text (#eeeeec) on its window (#353535).
class AdwaitaDarkDesktop {
public:
    AdwaitaDarkDesktop()
        : m_palette(QApplication::palette())
    {
        QStyle* style = QStyleFactory::create(QStringLiteral("Adwaita-Dark"));
        if (!style)
            return;
        m_installed = true;
        const QPalette palette = style->standardPalette();
        QApplication::setStyle(style);
        QApplication::setPalette(palette);
    }
    ~AdwaitaDarkDesktop()
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(m_palette);
    }
    AdwaitaDarkDesktop(const AdwaitaDarkDesktop&) = delete;
    AdwaitaDarkDesktop& operator=(const AdwaitaDarkDesktop&) = delete;

    bool installed() const { return m_installed; }

private:
    QPalette m_palette;
    bool m_installed = false;
};

// A window that takes the focus, as Settings does, and holds it while the surface is read.
std::unique_ptr<QWidget> activeWindowMeanwhile()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Settings"));
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(new QLabel(QStringLiteral("General"), window.get()));
    column->addWidget(new QLineEdit(window.get()));
    window->show();
    window->activateWindow();
    return window;
}

enum class Meanwhile { nothing, anotherWindowActive };

class ReadableUnfocused : public testing::TestWithParam<std::tuple<int, Meanwhile>> {};

// Every text reads at its bar under the dimming style, the surface's window inactive (as
// the windows that never take the focus always are), or another window active meanwhile.
TEST_P(ReadableUnfocused, EveryTextReadsUnderAStyleThatDimsInactiveWindows)
{
    const auto [index, meanwhile] = GetParam();
    const ReadableSurface& surface = unfocusedSurfaces().at(index);
    // Faint texts are held to what they read at under a light desktop.
    QHash<QString, double> inLight;
    if (!surface.faint.isEmpty()) {
        DesktopLook light(Appearance::Light);
        ShownSurface shown = surface.show();
        ASSERT_TRUE(shown.window) << surface.name.toStdString();
        inLight = leastRatioOfEach(readNow(shown.window));
    }
    AdwaitaDarkDesktop desktop;
    if (!desktop.installed())
        GTEST_SKIP() << "the Adwaita-Dark style is not installed";
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    std::unique_ptr<QWidget> focused;
    if (meanwhile == Meanwhile::anotherWindowActive) {
        focused = activeWindowMeanwhile();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == focused.get(); }));
    }
    ASSERT_TRUE(shown.window);
    if (meanwhile == Meanwhile::anotherWindowActive) {
        ASSERT_FALSE(shown.window->isActiveWindow());
    }
    expectEveryTextReads(surface, readNow(shown.window), Appearance::Dark, inLight);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableUnfocused,
                         testing::Combine(testing::Range(0, int(unfocusedSurfaces().size())),
                                          testing::Values(Meanwhile::nothing, Meanwhile::anotherWindowActive)),
                         [](const testing::TestParamInfo<std::tuple<int, Meanwhile>>& info) {
                             QString name = unfocusedSurfaces().at(std::get<0>(info.param)).name;
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
                             name += std::get<1>(info.param) == Meanwhile::nothing ? QStringLiteral("_Alone")
                                                                                    : QStringLiteral("_OtherWindowActive");
                             return name.toStdString();
                         });

} // namespace
