#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// One line of text painted as the program's own views paint theirs: in a pen of its own,
// on a fill of its own or on what lies behind it, in the palette it inherits.
class PaintedLine : public QWidget {
public:
    PaintedLine(const QString& text, const QColor& pen, const QColor& fill = {})
        : m_text(text)
        , m_pen(pen)
        , m_fill(fill)
    {
        QFont font = this->font();
        font.setPixelSize(22);
        font.setBold(true);
        setFont(font);
        setFixedHeight(34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_fill.isValid())
            p.fillRect(rect(), m_fill);
        p.setPen(m_pen);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    QColor m_pen;
    QColor m_fill;
};

TEST(TextContrast, RatiosFollowTheLuminanceFormula)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x1a, 0x1a, 0x1f), QColor(0x22, 0x20, 0x20)), 1.07, 0.02);
}

// Lines in a nested layout: each text is found where it stands and read from its pixels,
// so a text painted in a colour close to its ground measures low whatever the palette says.
TEST(TextContrast, ReadsEachTextFromItsOwnPixels)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    const QColor ground(0x22, 0x20, 0x20), selection(0x3d, 0x7a, 0xd6);
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, Qt::white);
    // As a dark desktop sets it: the placeholder is the white text made translucent.
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, Qt::white);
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
        QColor fill = {};
        bool inSelection = false;
    } cases[] = {
        {QStringLiteral("Dark on dark"), QColor(0x1a, 0x1a, 0x1f), 1.0, 1.0, 1.2, false},
        {QStringLiteral("White on dark"), Qt::white, 1.0, 12.0, 16.5, false},
        {QStringLiteral("Half white"), QColor(255, 255, 255, 127), 0.5, 3.0, 6.0, true},
        {QStringLiteral("Most of white"), QColor(255, 255, 255, 178), 0.7, 5.0, 11.0, false},
        // Half opacity as a colour's alpha stores it: 128 of 255.
        {QStringLiteral("Half white again"), QColor::fromRgbF(1, 1, 1, 0.5f), 0.5, 3.0, 6.0, true},
        // As dim as the secondary text colour.
        {QStringLiteral("White at 0.6"), QColor::fromRgbF(1, 1, 1, 0.6f), 0.6, 4.0, 9.0, true},
        {QStringLiteral("Switched off"), Qt::white, 1.0, 12.0, 16.5, false, true},
        {QStringLiteral("Selected"), Qt::white, 1.0, 3.5, 5.0, false, false, selection, true},
        {QStringLiteral("White on blue"), Qt::white, 1.0, 3.5, 5.5, false, false, QColor(0x3d, 0x7a, 0x96), false},
    };
    QList<QWidget*> labels;
    for (const auto& c : cases) {
        auto* label = new PaintedLine(c.text, c.ink, c.fill);
        label->setEnabled(!c.inactive);
        innerLayout->addWidget(label);
        labels << label;
    }
    window.resize(400, 460);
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
        EXPECT_EQ(texts[i].ground, c.fill.isValid() ? c.fill : ground);
        EXPECT_GE(texts[i].ratio, c.low);
        EXPECT_LE(texts[i].ratio, c.high);
        EXPECT_EQ(isDimmed(texts[i], window.palette()), c.dimmed);
        EXPECT_EQ(texts[i].inactive, c.inactive);
        EXPECT_EQ(texts[i].desktopSelection, c.inSelection);
    }
}

// The caret of the field being typed in is no glyph: a faint placeholder reads faint
// though the white caret stands at its start.
TEST(TextContrast, TheCaretIsNoGlyph)
{
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Base, QColor(0x22, 0x20, 0x20));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 0x30));
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    QFont font = field->font();
    font.setPixelSize(22);
    field->setFont(font);
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("type here"));
    layout->addWidget(field);
    window.resize(300, 80);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const QList<ReadText> texts = measuredTexts(&window, Qt::black);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].text, QStringLiteral("type here"));
    EXPECT_TRUE(texts[0].measured);
    EXPECT_LT(texts[0].ratio, 2.5) << texts[0].glyph.name().toStdString();
}

// A dark window with a part inside it drawn light (filled with its ground where asked);
// the part is laid out where the test adds it.
struct DarkWindowWithLightPart {
    explicit DarkWindowWithLightPart(bool fillLightPart)
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
        palette.setColor(QPalette::WindowText, Qt::white);
        window.setPalette(palette);
        dark = new QVBoxLayout(&window);
        lightPart = new QWidget;
        lightPart->setPalette(Palette::lightSurface());
        lightPart->setAutoFillBackground(fillLightPart);
        light = new QVBoxLayout(lightPart);
    }

    QWidget window;
    QVBoxLayout* dark = nullptr;
    QWidget* lightPart = nullptr;
    QVBoxLayout* light = nullptr;
};

// A text in an adaptive colour is painted in its value for the window it stands in: the
// light value in a light part of a dark window is right, in the dark part wrong.
TEST(TextContrast, TellsAnAdaptiveColourPaintedForTheOtherAppearance)
{
    DarkWindowWithLightPart w(true);
    QWidget& window = w.window;
    const struct {
        QString text;
        QColor ink;
        bool inLightPart;
        QString wrong;
    } cases[] = {
        {QStringLiteral("dark secondary in dark"), Palette::secondaryText(Appearance::Dark), false, {}},
        {QStringLiteral("light secondary in dark"), Palette::secondaryText(Appearance::Light), false,
         QStringLiteral("secondaryText")},
        {QStringLiteral("light ink in dark, dimmed"), Palette::withOpacity(Palette::ink(Appearance::Light), 0.5), false,
         QStringLiteral("ink")},
        {QStringLiteral("light tertiary in light"), Palette::tertiaryText(Appearance::Light), true, {}},
        {QStringLiteral("dark ink2 in light"), Palette::ink2(Appearance::Dark), true, QStringLiteral("ink2")},
        {QStringLiteral("white in dark"), Qt::white, false, {}},
    };
    for (const auto& c : cases)
        (c.inLightPart ? w.light : w.dark)->addWidget(new PaintedLine(c.text, c.ink));
    w.dark->addWidget(w.lightPart);
    window.resize(420, 320);
    window.show();
    const QList<ReadText> texts = measuredTexts(&window, Qt::black);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto read = std::find_if(texts.cbegin(), texts.cend(), [&](const ReadText& t) { return t.text == c.text; });
        ASSERT_NE(read, texts.cend());
        EXPECT_EQ(read->appearance, c.inLightPart ? Appearance::Light : Appearance::Dark);
        EXPECT_EQ(paintedForTheOtherAppearance(*read), c.wrong);
    }
}

// A card painting a named colour as its ground and outline.
class Card : public QWidget {
public:
    Card(const QColor& ground, const QColor& line)
        : m_ground(ground)
        , m_line(line)
    {
        setFixedSize(120, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_ground);
        p.setPen(QPen(m_line, 1.2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor m_ground;
    QColor m_line;
};

// The grounds and lines in adaptive colours follow the window they are painted in too:
// the light paper in a light part of a dark window is right, in the dark part wrong.
TEST(TextContrast, TellsAGroundOrLinePaintedForTheOtherAppearance)
{
    DarkWindowWithLightPart w(false);
    QWidget& window = w.window;
    w.dark->addWidget(w.lightPart);
    const Appearance light = Appearance::Light, dark = Appearance::Dark;
    const struct {
        QColor ground, line;
        bool inLightPart;
    } cards[] = {
        {Palette::paper(dark), Palette::borderLine(dark), false},
        {Palette::paper(light), Palette::borderLine(light), true},
        // Wrong: the light cream, at an opacity, in the dark window.
        {Palette::withOpacity(Palette::amberSoftCream(light), 0.9), Palette::borderLine(dark), false},
        // Wrong: the dark line in the light part.
        {Palette::paper(light), Palette::borderLine(dark), true},
    };
    for (const auto& c : cards)
        (c.inLightPart ? w.light : w.dark)->addWidget(new Card(c.ground, c.line));
    window.resize(200, 300);
    window.show();
    const QStringList found = shapesForTheOtherAppearance(&window);
    const std::string all = found.join(QStringLiteral("; ")).toStdString();
    ASSERT_EQ(found.size(), 2) << all;
    EXPECT_EQ(found.filter(QStringLiteral("amberSoftCream in a dark")).size(), 1) << all;
    EXPECT_EQ(found.filter(QStringLiteral("borderLine in a light")).size(), 1) << all;
}

} // namespace
