#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

#include <optional>

namespace velled {

// A block of wrapping text: plain text always (outside text never turns into markup),
// a maximum width, extra line spacing and an alignment; parts of the text may take
// another colour or a highlighter background. Used for every wrapping text of the
// wizard and the setup views.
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

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setTextFont(const QFont& font);
    QFont textFont() const { return m_font; }
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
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
    void changed();

    QString m_text;
    QFont m_font;
    QColor m_color;
    double m_maxWidth = 0;
    double m_lineSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QList<Run> m_runs;
    Qt::TextElideMode m_elide = Qt::ElideNone;
};

} // namespace velled
