/*
 * Maps the card formats and styles to strings, sizes, colours and opacities, and paints the
 * sketchbook paper. Most functions are plain lookups that hold no state. The inks build on each
 * other: the secondary and tertiary ones fade the style's base ink through inkAt. Both paper
 * painters first get their geometry from a function that needs no painter, ruledLineYs or
 * paperSpecks, and then draw it with the painter's state saved and restored around the work.
 */
#include "dayline/card/AchievementCardStyle.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace velled {

namespace {

QColor cardRgb(int r, int g, int b) { return QColor::fromRgb(r, g, b); }

} // namespace

QString rawValue(AchievementCardFormat format)
{
    // Every value other than story counts as sticker, here and in label and cardSize, so a third
    // format would need a case in all three.
    return format == AchievementCardFormat::story ? QStringLiteral("story") : QStringLiteral("sticker");
}

// Inverts rawValue by trying each listed format, so the strings are written in one place only. The
// match is exact and case-sensitive: "story" is found, "Story" gives nothing.
std::optional<AchievementCardFormat> achievementCardFormatFromRaw(QStringView raw)
{
    for (AchievementCardFormat f : allAchievementCardFormats)
        if (rawValue(f) == raw)
            return f;
    return std::nullopt;
}

QString label(AchievementCardFormat format)
{
    return format == AchievementCardFormat::story ? QStringLiteral("Story (9:16)") : QStringLiteral("Sticker (1:1)");
}

QSizeF cardSize(AchievementCardFormat format)
{
    return format == AchievementCardFormat::story ? QSizeF(1080, 1920) : QSizeF(1080, 1080);
}

QString rawValue(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::classic:
        return QStringLiteral("classic");
    case AchievementCardStyle::transparent:
        return QStringLiteral("transparent");
    case AchievementCardStyle::darkPremium:
        return QStringLiteral("darkPremium");
    case AchievementCardStyle::editorial:
        return QStringLiteral("editorial");
    case AchievementCardStyle::sketchbook:
        return QStringLiteral("sketchbook");
    case AchievementCardStyle::minimalistMono:
        return QStringLiteral("minimalistMono");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new style is missing from the switch.
    return {};
}

// Searches allAchievementCardStyles, so a style left out of that array could be written by
// rawValue but not read back. Unknown text gives nothing, and the fallback is the caller's choice.
std::optional<AchievementCardStyle> achievementCardStyleFromRaw(QStringView raw)
{
    for (AchievementCardStyle s : allAchievementCardStyles)
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QString displayName(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::classic:
        return QStringLiteral("Classic");
    case AchievementCardStyle::transparent:
        return QStringLiteral("Transparent");
    case AchievementCardStyle::darkPremium:
        return QStringLiteral("Dark Premium");
    case AchievementCardStyle::editorial:
        return QStringLiteral("Editorial");
    case AchievementCardStyle::sketchbook:
        return QStringLiteral("Sketchbook");
    case AchievementCardStyle::minimalistMono:
        return QStringLiteral("Minimalist Mono");
    }
    return {};
}

namespace CardPalette {

QColor background(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::classic:
        return cardRgb(250, 247, 242);
    case AchievementCardStyle::transparent:
        return Qt::transparent;
    case AchievementCardStyle::darkPremium:
        return cardRgb(28, 27, 25);
    case AchievementCardStyle::editorial:
        return cardRgb(244, 236, 216);
    case AchievementCardStyle::sketchbook:
        return cardRgb(246, 241, 230);
    case AchievementCardStyle::minimalistMono:
        return cardRgb(251, 250, 247);
    }
    return Qt::transparent;
}

// Classic, transparent and editorial share the near-black default. Dark premium needs a light ink
// because its background is itself nearly black.
QColor ink(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::darkPremium:
        return cardRgb(246, 245, 241);
    case AchievementCardStyle::sketchbook:
        return cardRgb(43, 38, 32);
    case AchievementCardStyle::minimalistMono:
        return cardRgb(0, 0, 0);
    default:
        return cardRgb(20, 20, 26);
    }
}

QColor inkAt(AchievementCardStyle style, double opacity)
{
    QColor c = ink(style);
    // Multiplies the alpha instead of replacing it, so an ink that was already translucent would
    // stay in proportion. The current inks are opaque, so 0.62 simply gives an alpha of 0.62.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor secondaryInk(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::darkPremium:
        return inkAt(style, 0.62);
    case AchievementCardStyle::minimalistMono:
        return inkAt(style, 0.55);
    default:
        return inkAt(style, 0.72);
    }
}

// The default of 0.28 serves classic and dark premium. For minimalist mono this equals the
// secondary ink, as both use 0.55.
QColor tertiaryInk(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::transparent:
    case AchievementCardStyle::minimalistMono:
        return inkAt(style, 0.55);
    case AchievementCardStyle::editorial:
        return inkAt(style, 0.40);
    case AchievementCardStyle::sketchbook:
        return inkAt(style, 0.50);
    default:
        return inkAt(style, 0.28);
    }
}

// Sketchbook and minimalist mono fall to the default. An empty optional lets a caller tell "no
// capsules" from a capsule of opacity 0.
std::optional<double> capsuleOpacity(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::classic:
        return 0.75;
    case AchievementCardStyle::transparent:
        return 0.85;
    case AchievementCardStyle::darkPremium:
        return 0.90;
    case AchievementCardStyle::editorial:
        return 0.78;
    default:
        return std::nullopt;
    }
}

double wordmarkOpacity(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::darkPremium:
        return 0.32;
    case AchievementCardStyle::sketchbook:
        return 0.45;
    default:
        return 0.30;
    }
}

// Styles other than dark premium get a fully transparent colour, which adds nothing when painted
// normally.
QColor glowColor(AchievementCardStyle style)
{
    if (style != AchievementCardStyle::darkPremium)
        return Qt::transparent;
    QColor c = QColor::fromRgbF(1.0f, 0.82f, 0.63f);
    c.setAlphaF(0.08f);
    return c;
}

QStringList handFontCandidates()
{
    return {QStringLiteral("Caveat"), QStringLiteral("Bradley Hand"), QStringLiteral("Noteworthy"),
            QStringLiteral("Marker Felt")};
}

// The order of the candidates decides, not that of the installed families. Case is ignored in the
// comparison, but the name returned is spelled as in the list: an installed "caveat" yields
// "Caveat".
QString handFontName(const QStringList& installedFamilies)
{
    for (const QString& name : handFontCandidates())
        if (installedFamilies.contains(name, Qt::CaseInsensitive))
            return name;
    if (installedFamilies.contains(kPackagedHandFont, Qt::CaseInsensitive))
        return kPackagedHandFont;
    return QStringLiteral("Bradley Hand");
}

// Reads the font database anew on each call, so it needs a running QGuiApplication; the overload
// taking a list does not.
QString handFontName() { return handFontName(QFontDatabase::families()); }

// The bound is strict, so no line falls on the bottom edge: height 1920 gives 59 lines ending at
// 1888, height 1080 gives 33 ending at 1056. A height of 32 or less gives none.
std::vector<double> ruledLineYs(double height)
{
    std::vector<double> ys;
    for (double y = 32; y < height; y += 32)
        ys.push_back(y);
    return ys;
}

void drawRuledLines(QPainter& painter, QSizeF size)
{
    QColor color = QColor::fromRgbF(0.55f, 0.45f, 0.30f);
    color.setAlphaF(0.18f);
    QPen pen(color, 0.8);
    // QPen's default square cap would carry each line half a pen width past both ends.
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setPen(pen);
    for (double y : ruledLineYs(size.height()))
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    painter.restore();
}

// A linear congruential step that relies on unsigned 64-bit wraparound. The upper 32 bits are used
// because the low bits of such a generator repeat after short periods. Dividing by the largest
// 32-bit value makes both 0 and 1 possible results.
double SpeckGenerator::next()
{
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(m_state >> 32) / 4294967295.0;
}

std::vector<PaperSpeck> paperSpecks(QSizeF size)
{
    // One speck per 600 square units, rounded down: 1080 × 1080 gives 1944 and 1080 × 1920 gives
    // 3456.
    const auto n = qint64(size.width() * size.height() / 600);
    std::vector<PaperSpeck> specks;
    // Besides the empty case, this stops a negative count, from a size with one negative side,
    // from turning into a huge reserve below.
    if (n <= 0)
        return specks;
    specks.reserve(size_t(n));
    SpeckGenerator random;
    for (qint64 i = 0; i < n; ++i) {
        PaperSpeck s;
        // The order of the four draws is part of the pattern: swapping them or adding one would
        // change the specks of every card. Radii run from 0.3 to 1.7 and opacities from 0.02 to
        // 0.12.
        s.x = size.width() * random.next();
        s.y = size.height() * random.next();
        s.radius = random.next() * 1.4 + 0.3;
        s.opacity = random.next() * 0.1 + 0.02;
        specks.push_back(s);
    }
    return specks;
}

void drawPaperSpecks(QPainter& painter, QSizeF size)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // Radii go down to 0.3, so without antialiasing the smallest specks would snap to whole pixels
    // or vanish.
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PaperSpeck& s : paperSpecks(size)) {
        QColor c = QColor::fromRgbF(0.32f, 0.27f, 0.18f);
        c.setAlphaF(float(s.opacity));
        painter.setBrush(c);
        painter.drawEllipse(QRectF(s.x - s.radius, s.y - s.radius, 2 * s.radius, 2 * s.radius));
    }
    painter.restore();
}

} // namespace CardPalette
} // namespace velled
