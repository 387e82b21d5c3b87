#pragma once

#include "ui/InlineCode.h"
#include "picker/PickerWidgets.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>
#include <QWidget>

#include <optional>

namespace velled {

// A block of wrapping text: plain text always (outside text never turns into markup),
// a maximum width, extra line spacing and an alignment; parts of the text may take
// another colour or a highlighter background, and parts of our own texts may show as
// inline code. Used for every wrapping text of the wizard and the setup views.
class TextBlock final : public QWidget {
    Q_OBJECT

public:
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        std::optional<QColor> color;
        std::optional<QColor> background;
    };

    explicit TextBlock(const QString& text = {}, QWidget* parent = nullptr);
    TextBlock(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    // In a tone read from the palette whenever the block paints, so it follows the
    // appearance of the window it is in.
    TextBlock(const QString& text, const QFont& font, Tone tone, QWidget* parent = nullptr);

    // A part of the text shown as inline code.
    using Span = CodeSpan;
    // A text of our own with its back-quoted parts as inline code.
    using InlineCode = InlineCodeText;
    static InlineCode inlineCode(const QString& ownText) { return InlineCodeText::parse(ownText); }

    QString text() const { return m_text; }
    // Shown as it is, back-quotes and all: the way for every text from outside.
    void setText(const QString& text);
    // Only for the program's own fixed texts ("Velled reads `- [ ]` tasks…"): the
    // back-quoted parts show in the fixed-width font, without their back-quotes, and
    // never break across lines at their spaces. Wrapping blocks only.
    void setTextWithCode(const QString& ownText);
    const QList<Span>& codeSpans() const { return m_code; }
    // The font of the inline code: the block's, in the fixed-width family.
    QFont codeFont() const;
    // What each part of the text is drawn with, over the whole text ("\n" included).
    QList<QTextLayout::FormatRange> formats() const;
    void setTextFont(const QFont& font);
    QFont textFont() const { return m_font; }
    void setColor(const QColor& color);
    void setTone(Tone tone);
    // The colour the text paints in now (moved where it would not read: Tone::resolveText).
    QColor color() const { return m_tone.resolveText(this); }
    // 0 means no limit.
    void setMaxWidth(double width);
    void setLineSpacing(double extra);
    void setAlignment(Qt::Alignment alignment);
    void setRuns(const QList<Run>& runs);
    // One line, cut with "…" where the mode says when too long; Qt::ElideNone wraps.
    void setElide(Qt::TextElideMode mode);
    void setLetterSpacing(double pixels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_elide == Qt::ElideNone; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double naturalWidth() const;
    double textWidthFor(double available) const;
    double layoutHeight(double width, QPainter* painter, double left) const;
    QList<QTextLayout::FormatRange> formatsFor(qsizetype offset, qsizetype length) const;
    bool codeWithin(qsizetype start, qsizetype length) const;
    void changed();

    QString m_text;
    QFont m_font;
    Tone m_tone;
    double m_maxWidth = 0;
    double m_lineSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QList<Run> m_runs;
    QList<Span> m_code;
    Qt::TextElideMode m_elide = Qt::ElideNone;
};

} // namespace velled
