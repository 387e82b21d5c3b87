#include "support/TextContrast.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

TEST(TextContrast, RatiosFollowTheLuminanceFormula)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x1a, 0x1a, 0x1f), QColor(0x22, 0x20, 0x20)), 1.07, 0.02);
}

// Labels in a nested layout: each text is found where it stands and read from its pixels,
// so a text painted in a colour close to its ground measures low whatever the palette says.
TEST(TextContrast, ReadsEachTextFromItsOwnPixels)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
    // As a dark desktop sets it: the placeholder is the white text made translucent.
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(30, 40, 10, 10);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(20, 10, 0, 0);
    layout->addWidget(inner);
    const struct {
        QString text;
        QColor ink;
        double opacity;
        double low, high;
        bool dimmed;
        bool inactive = false;
    } cases[] = {
        {QStringLiteral("Dark on dark"), QColor(0x1a, 0x1a, 0x1f), 1.0, 1.0, 1.2, false},
        {QStringLiteral("White on dark"), Qt::white, 1.0, 12.0, 16.5, false},
        {QStringLiteral("Half white"), QColor(255, 255, 255, 127), 0.5, 3.0, 6.0, true},
        {QStringLiteral("Most of white"), QColor(255, 255, 255, 178), 0.7, 5.0, 11.0, false},
        // Half opacity as a colour's alpha stores it: 128 of 255.
        {QStringLiteral("Half white again"), QColor::fromRgbF(1, 1, 1, 0.5f), 0.5, 3.0, 6.0, true},
        {QStringLiteral("Switched off"), Qt::white, 1.0, 12.0, 16.5, false, true},
    };
    QList<QLabel*> labels;
    for (const auto& c : cases) {
        auto* label = new QLabel(c.text);
        QFont font = label->font();
        font.setPixelSize(22);
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: %1").arg(c.ink.name(QColor::HexArgb)));
        label->setEnabled(!c.inactive);
        innerLayout->addWidget(label);
        labels << label;
    }
    window.resize(400, 340);
    window.show();
    const QList<ReadText> texts = measuredTexts(&window, Qt::black);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (int i = 0; i < texts.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(texts[i].text, c.text);
        const QRect where(labels[i]->mapTo(&window, QPoint()), labels[i]->size());
        EXPECT_TRUE(where.intersects(texts[i].box)) << "found where the label stands";
        EXPECT_TRUE(where.adjusted(-2, -2, 2, 2).contains(texts[i].box));
        EXPECT_EQ(texts[i].ground, QColor(0x22, 0x20, 0x20));
        EXPECT_GE(texts[i].ratio, c.low);
        EXPECT_LE(texts[i].ratio, c.high);
        EXPECT_EQ(isDimmed(texts[i], window.palette()), c.dimmed);
        EXPECT_EQ(texts[i].inactive, c.inactive);
    }
}

} // namespace
