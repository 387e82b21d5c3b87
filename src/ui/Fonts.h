#pragma once

#include <QFont>
#include <QString>

namespace velled {

// Fonts sized in device-independent pixels, the unit of every size in the program's
// layouts. A Qt point size of the same number would come out a third too big at 96
// dpi, so sizes always go through here.
class Fonts {
public:
    enum class Weight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
    enum class Design { Default, Monospaced, Serif };

    // The desktop's interface font (or its fixed-width or serif font) at `pixels`.
    static QFont system(double pixels, Weight weight = Weight::Regular, Design design = Design::Default);

    // Gives an existing font a size in pixels, keeping fractions (10.5, 12.5).
    static void setPixelSize(QFont& font, double pixels);
    // The pixel size a font set by setPixelSize draws at.
    static double pixelSize(const QFont& font);

    static QFont::Weight qtWeight(Weight weight);

    // The small upper-case header over groups in popovers and dialogs: 10.5 semibold,
    // letters 0.7 apart; drawn in the primary text colour at 0.5.
    static QFont sectionHeaderFont();
    static QString sectionHeaderText(const QString& text) { return text.toUpper(); }
    static constexpr double kSectionHeaderOpacity = 0.5;

private:
    static double logicalDpi();
};

} // namespace velled
