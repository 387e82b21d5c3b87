#pragma once

#include "dayline/card/WeeklyCard.h"

#include <QImage>
#include <QString>

#include <optional>

namespace velled {

// Draws the weekly card off screen and saves it as a PNG in the Downloads folder.
namespace CardExport {

// "velled-week-2026-W07-classic-sticker.png": the ISO year and week of the week start.
QString fileName(QDate weekStart, AchievementCardStyle style, AchievementCardFormat format);
// The user's Downloads folder (XDG user dirs), else ~/Downloads.
QString downloadsFolder();

// The card at its full pixel size, transparent where it draws nothing.
QImage render(const WeeklyCardContent& content);
QByteArray encodePng(const QImage& image);

// Renders, encodes and writes the PNG atomically into `folder` (the Downloads folder
// when empty), replacing a file of the same name. The path on success; every failure
// is logged and gives nothing, and no half-written file is left.
std::optional<QString> exportPng(const WeeklyCardContent& content, const QString& folder = {});

} // namespace CardExport
} // namespace velled
