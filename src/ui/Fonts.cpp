/*
 * Builds fonts from pixel sizes by converting them to fractional points with the primary screen's
 * logical dpi, and converts back the same way. Both directions must use the same dpi for a size to
 * survive the round trip.
 */
#include "ui/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>

namespace velled {

double Fonts::logicalDpi()
{
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const double dpi = s->logicalDotsPerInchY();
        // Zero must not get through: setPixelSize divides by this.
        if (dpi > 0)
            return dpi;
    }
    return 96.0;
}

void Fonts::setPixelSize(QFont& font, double pixels)
{
    // Qt's pixel sizes are whole numbers; a point size converted with the logical dpi
    // keeps the fraction.
    font.setPointSizeF(pixels * 72.0 / logicalDpi());
}

double Fonts::pixelSize(const QFont& font)
{
    // Qt gives -1 here for a font sized in points, which then takes the conversion: at 96 dpi,
    // 9.375 points read back as 12.5 pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont::Weight Fonts::qtWeight(Weight weight)
{
    // Matched by name, not by order: UltraLight comes out heavier than Thin, as Qt's ExtraLight is
    // 200 and its Thin 100.
    switch (weight) {
    case Weight::UltraLight: return QFont::ExtraLight;
    case Weight::Thin: return QFont::Thin;
    case Weight::Light: return QFont::Light;
    case Weight::Regular: return QFont::Normal;
    case Weight::Medium: return QFont::Medium;
    case Weight::Semibold: return QFont::DemiBold;
    case Weight::Bold: return QFont::Bold;
    case Weight::Heavy: return QFont::ExtraBold;
    case Weight::Black: return QFont::Black;
    }
    return QFont::Normal;
}

QFont Fonts::system(double pixels, Weight weight, Design design)
{
    QFont font;
    switch (design) {
    case Design::Default:
        font = QApplication::font();
        break;
    case Design::Monospaced:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case Design::Serif:
        font = QApplication::font();
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
        break;
    }
    // Size and weight come after the switch, because assigning a font there replaces all its
    // attributes.
    setPixelSize(font, pixels);
    font.setWeight(qtWeight(weight));
    font.setItalic(false);
    return font;
}

QFont Fonts::sectionHeaderFont()
{
    QFont f = system(10.5, Weight::Semibold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return f;
}

} // namespace velled
