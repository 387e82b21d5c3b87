/*
 * Turns the weekly card into a PNG file in three steps: render paints it into an image, encodePng
 * packs the image into bytes, and exportPng writes these under a name built from week, style and
 * format. Each step reports failure through an empty result, which exportPng checks before going
 * on.
 */
#include "dayline/card/CardExport.h"

#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace velled::CardExport {

QString fileName(QDate weekStart, AchievementCardStyle style, AchievementCardFormat format)
{
    // The ISO year can differ from the calendar year: a week starting on 30 December 2024 is named
    // 2025-W01. The name has no time in it, so saving the same week, style and format again gives
    // the same path.
    const IsoWeek week = WeekAggregator::isoWeek(weekStart);
    return QStringLiteral("velled-week-%1-W%2-%3-%4.png")
        .arg(week.year, 4, 10, QLatin1Char('0'))
        .arg(week.week, 2, 10, QLatin1Char('0'))
        .arg(rawValue(style), rawValue(format));
}

QString downloadsFolder() { return paths::downloadsDir(); }

QImage render(const WeeklyCardContent& content)
{
    const QSize size = content.size().toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        log::error(logLifecycle(), QStringLiteral("achievement card render produced no image"));
        return {};
    }
    // A new QImage holds undefined pixels, which would show wherever the card paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WeeklyCard::paint(painter, content);
    painter.end();
    return image;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Flat colour areas pack well at a middle level; the highest costs several times
    // the time for a few percent.
    writer.setQuality(60);
    if (!writer.write(image))
        return {};
    return bytes;
}

// Gives the full path, or nothing if the image, the encoding or the write fails.
std::optional<QString> exportPng(const WeeklyCardContent& content, const QString& folder)
{
    const QImage image = render(content);
    if (image.isNull())
        return std::nullopt;
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        log::error(logLifecycle(), QStringLiteral("achievement card PNG encode failed"));
        return std::nullopt;
    }
    const QString dir = folder.isEmpty() ? downloadsFolder() : folder;
    // A failure here shows in the write below.
    paths::ensureDir(dir, 0755);
    const QString path = dir + QLatin1Char('/') + fileName(content.weekStart, content.style, content.format);
    files::WriteOptions options;
    options.newFileMode = 0644;
    if (auto written = files::writeAtomically(path, png, options); !written) {
        log::error(logLifecycle(), QStringLiteral("achievement card write failed: %1").arg(written.error()));
        return std::nullopt;
    }
    return path;
}

} // namespace velled::CardExport
