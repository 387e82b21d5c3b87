#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace velled {

// The two formats of the weekly card. The raw values go into the exported file name.
enum class AchievementCardFormat { sticker, story };

inline constexpr std::array<AchievementCardFormat, 2> allAchievementCardFormats{AchievementCardFormat::sticker,
                                                                               AchievementCardFormat::story};

QString rawValue(AchievementCardFormat format);
std::optional<AchievementCardFormat> achievementCardFormatFromRaw(QStringView raw);
// "Sticker (1:1)", "Story (9:16)".
QString label(AchievementCardFormat format);
// 1080 × 1080 or 1080 × 1920.
QSizeF cardSize(AchievementCardFormat format);

// The six looks of the weekly card.
enum class AchievementCardStyle { classic, transparent, darkPremium, editorial, sketchbook, minimalistMono };

inline constexpr std::array<AchievementCardStyle, 6> allAchievementCardStyles{
    AchievementCardStyle::classic,   AchievementCardStyle::transparent, AchievementCardStyle::darkPremium,
    AchievementCardStyle::editorial, AchievementCardStyle::sketchbook,  AchievementCardStyle::minimalistMono,
};

QString rawValue(AchievementCardStyle style);
std::optional<AchievementCardStyle> achievementCardStyleFromRaw(QStringView raw);
// "Classic", "Dark Premium", …
QString displayName(AchievementCardStyle style);

// Everything that gives a style its look, wherever it is drawn.
namespace CardPalette {

// Transparent for the transparent style: nothing is drawn behind the card.
QColor background(AchievementCardStyle style);
QColor ink(AchievementCardStyle style);
QColor secondaryInk(AchievementCardStyle style);
QColor tertiaryInk(AchievementCardStyle style);
// The ink with its opacity multiplied by `opacity`.
QColor inkAt(AchievementCardStyle style, double opacity);
// Nothing for the styles without capsule marks.
std::optional<double> capsuleOpacity(AchievementCardStyle style);
double wordmarkOpacity(AchievementCardStyle style);
QColor glowColor(AchievementCardStyle style);

// The hand fonts tried for the sketchbook labels, in order.
QStringList handFontCandidates();
// A handwriting font Debian packages, used when none of the candidates is installed.
inline const QString kPackagedHandFont = QStringLiteral("Humor Sans");
// The first candidate the font database knows, else the packaged one when installed,
// else the first fallback name of the list ("Bradley Hand"), left to the font matcher.
QString handFontName();
QString handFontName(const QStringList& installedFamilies);

// Sketchbook paper: ruled lines every 32 from y = 32, and the fixed speck pattern.
std::vector<double> ruledLineYs(double height);
void drawRuledLines(QPainter& painter, QSizeF size);

struct PaperSpeck {
    double x = 0;
    double y = 0;
    double radius = 0;
    double opacity = 0;
};

// The seeded generator of the specks: every card of a given size gets the same ones.
class SpeckGenerator {
public:
    static constexpr quint64 kSeed = 4243;
    // The next fraction from 0 to 1.
    double next();

private:
    quint64 m_state = kSeed;
};

std::vector<PaperSpeck> paperSpecks(QSizeF size);
void drawPaperSpecks(QPainter& painter, QSizeF size);

} // namespace CardPalette
} // namespace velled
