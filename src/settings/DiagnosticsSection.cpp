/*
 * Turns the anomaly log into one line of text with a coloured dot, and opens the report sheet on
 * request. The constructor and the log's recentChanged signal both lead to refresh, which asks
 * healthLine for text and colour together and pushes them into the two widgets. The button leads
 * to openReport, which keeps at most one sheet alive through a QPointer. The sheet gets copies of
 * the report and mail functions but shares the clock by reference.
 */
#include "settings/DiagnosticsSection.h"

#include "diagnostics/AnomalyLog.h"
#include "platform/SchemeHandler.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velled {

namespace {

const QColor kHealthyGreen(52, 199, 89);
const QColor kAnomalyOrange(255, 149, 0);

class HealthDot : public QWidget {
public:
    explicit HealthDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setColor(const QColor& color)
    {
        // A log change often leaves the colour as it was, and then no repaint is needed. The first
        // valid colour differs from the invalid default, so it gets through.
        if (color == m_color)
            return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }

private:
    QColor m_color;
};

// The report button: a document with a magnifier and the label on a faint rounded wash.
class ReportButton : public QPushButton {
public:
    explicit ReportButton(QWidget* parent) : QPushButton(QStringLiteral("Create diagnostic report…"), parent)
    {
        setFont(Fonts::system(12));
        setCursor(Qt::PointingHandCursor);
        setAutoDefault(false);
    }
    // Uses the same spacing as paintEvent: 10 + 11 for the icon + 6 + text + 10. A text 150 wide
    // gives 187, and a font 15 high gives 5 + 15 + 5 = 25. Change both methods together or the
    // label gets cut off.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(10 + kIcon + 6 + metrics.horizontalAdvance(text()) + 10)),
                     int(std::ceil(5 + std::max(kIcon, metrics.height()) + 5)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Palette::primaryLabel(palette());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        const QColor wash = Palette::groundWash(palette(), isDown() ? 0.12 : 0.06);
        painter.fillPath(shape, wash);

        const QRectF icon(10, (height() - kIcon) / 2.0, kIcon, kIcon);
        QPen pen(primary, 1.2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(icon.left() + 1, icon.top(), kIcon * 0.62, kIcon - 1), 1.5, 1.5);
        painter.drawEllipse(QRectF(icon.left() + kIcon * 0.38, icon.top() + kIcon * 0.38, kIcon * 0.38, kIcon * 0.38));
        // The lens spans 38% to 76% of the icon, so its edge crosses the diagonal at about 70%.
        // Starting at 72% puts the handle just outside the circle.
        painter.drawLine(QPointF(icon.left() + kIcon * 0.72, icon.top() + kIcon * 0.72), icon.bottomRight());

        painter.setFont(font());
        painter.setPen(Palette::readableTextOnFill(primary, wash, this));
        painter.drawText(QRectF(icon.right() + 6, 0, width() - icon.right() - 6, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr double kIcon = 11;
};

// The opacity is captured by value because the colour function is kept and run again after this
// call has returned.
QLabel* sectionLabel(const QString& text, const QFont& font, double opacity, QWidget* parent)
{
    return plainLabel(
        text, font, [opacity](const QPalette& under) { return Palette::withOpacity(Palette::primaryLabel(under), opacity); },
        parent);
}

} // namespace

// Whole units are rounded down: 59 stays in seconds, 3599 gives "59 min. ago", 86399 gives "23 hr.
// ago" and 172800 gives "2 days ago". An event dated after the present has a negative age and
// reads "0 sec. ago".
QString abbreviatedAge(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    if (seconds < 60)
        return QStringLiteral("%1 sec. ago").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min. ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 hr. ago").arg(seconds / 3600);
    const qint64 days = seconds / 86400;
    return days == 1 ? QStringLiteral("1 day ago") : QStringLiteral("%1 days ago").arg(days);
}

// The list must be oldest first, since last() is taken as the newest; the empty case has to leave
// before that call. Three events, the newest 200 seconds old, give "3 anomalies, newest 3 min.
// ago".
HealthLine healthLine(const QList<AnomalyEvent>& recent, const QDateTime& now)
{
    if (recent.isEmpty())
        return {QStringLiteral("App health: looking good"), Palette::withOpacity(kHealthyGreen, 0.75)};
    const QString age = abbreviatedAge(recent.last().date.secsTo(now));
    const QString text = recent.size() == 1 ? QStringLiteral("1 anomaly recorded ") + age
                                            : QStringLiteral("%1 anomalies, newest %2").arg(recent.size()).arg(age);
    return {text, Palette::withOpacity(kAnomalyOrange, 0.85)};
}

DiagnosticsSection::DiagnosticsSection(Dependencies deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    // Filled in before the button can be clicked, because openReport hands this function on to the
    // sheet.
    if (!m_deps.openMail)
        m_deps.openMail = [](QUrl url) { return openMailLink(std::move(url)); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QFont titleFont = Fonts::sectionHeaderFont();
    QLabel* title = sectionLabel(Fonts::sectionHeaderText(QStringLiteral("Diagnostics")), titleFont,
                                 Fonts::kSectionHeaderOpacity, this);
    title->setContentsMargins(0, 0, 0, 2);
    column->addWidget(title);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_dot = new HealthDot(this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_health = sectionLabel(QString(), Fonts::system(12.5), 0.8, this);
    row->addWidget(m_health, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);

    m_button = new ReportButton(this);
    connect(m_button, &QPushButton::clicked, this, &DiagnosticsSection::openReport);
    column->addWidget(m_button, 0, Qt::AlignLeft);

    QLabel* description = sectionLabel(
        QStringLiteral("Velled watches itself for memory spikes, frozen UI, and hot-path loops. Nothing leaves your "
                       "computer without your click — the report opens for review before it's sent."),
        Fonts::system(11.5), 0.55, this);
    description->setWordWrap(true);
    description->setContentsMargins(0, 2, 0, 0);
    column->addWidget(description);

    connect(&m_deps.anomalyLog, &AnomalyLog::recentChanged, this, &DiagnosticsSection::refresh);
    refresh();
}

// The sheet is a child of the surrounding window, not of this section, so it would otherwise
// outlive the section. The QPointer is null once the sheet is gone, and deleting null does
// nothing.
DiagnosticsSection::~DiagnosticsSection() { delete m_sheet.data(); }

void DiagnosticsSection::refresh()
{
    const HealthLine line = healthLine(m_deps.anomalyLog.recent(), m_deps.clock.now());
    m_health->setText(line.text);
    // The member is declared as a plain QWidget because HealthDot is local to this file; the cast
    // holds as long as the constructor creates a HealthDot.
    static_cast<HealthDot*>(m_dot)->setColor(line.dot);
}

QString DiagnosticsSection::healthText() const { return m_health->text(); }

QColor DiagnosticsSection::dotColor() const
{
    return healthLine(m_deps.anomalyLog.recent(), m_deps.clock.now()).dot;
}

void DiagnosticsSection::openReport()
{
    if (m_sheet) {
        m_sheet->raise();
        m_sheet->activateWindow();
        return;
    }
    m_sheet = new DiagnosticReportSheet({.clock = m_deps.clock, .buildReport = m_deps.buildReport, .openMail = m_deps.openMail},
                                        window());
    // Closing deletes the sheet, which nulls m_sheet; the next click then builds a new sheet with
    // a fresh report.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec(), so the result arrives through the sheet's own buttons.
    m_sheet->open();
}

} // namespace velled
