/*
 * Lays out a fixed-size modal dialog that shows a report read-only and lets the user copy it or
 * hand it to a mail program. Showing the dialog builds the text into m_reportText, and copying and
 * mailing both read that string, so what goes out is what was displayed. Both end in
 * showTransient, which fades a message in and schedules clearTransient to fade it out. Those two
 * share the label's opacity effect and m_transientGeneration, which tells a fade-out whether its
 * message has been replaced.
 */
#include "settings/DiagnosticReportSheet.h"

#include "diagnostics/DiagnosticReport.h"
#include "ui/Animations.h"
#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QClipboard>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velled {

namespace {

QFrame* reportDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A child widget doesn't paint its Window colour unless auto-fill is on, so the line would be
    // invisible without this.
    line->setAutoFillBackground(true);
    AppearanceWatch::keepColors(line, [](const QPalette& under) -> AppearanceWatch::Colors {
        return {{QPalette::Window, Palette::withOpacity(Palette::primaryLabel(under), 0.3 * 0.25)}};
    });
    return line;
}

} // namespace

QLabel* plainLabel(const QString& text, const QFont& font, std::function<QColor(const QPalette& under)> color,
                   QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render text that looks like HTML as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    AppearanceWatch::keepTextColor(label, std::move(color));
    return label;
}

DiagnosticReportSheet::DiagnosticReportSheet(Dependencies deps, QWidget* parent)
    : QDialog(parent)
    , m_deps(std::move(deps))
{
    setWindowTitle(QStringLiteral("Diagnostic Report"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(plainLabel(QStringLiteral("Diagnostic Report"), Fonts::system(17, Fonts::Weight::Semibold),
                                  &Palette::primaryLabel, this));
    titles->addWidget(plainLabel(QStringLiteral("Review what's in the report. Send only if you want to share it."),
                                  Fonts::system(12),
                                  [](const QPalette& under) { return Palette::withOpacity(Palette::primaryLabel(under), 0.65); },
                                  this));
    header->addLayout(titles);
    header->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    // Buttons in a dialog are auto-default, so a focused one would take over Enter. Off here and
    // on the copy button, it leaves Enter to the mail button.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(reportDivider(this));

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // Must follow setReadOnly, which resets these flags to mouse selection and would drop keyboard
    // selection.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(Fonts::system(11.5, Fonts::Weight::Regular, Fonts::Design::Monospaced));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->document()->setDocumentMargin(16);
    AppearanceWatch::keepColors(m_text, [text = m_text](const QPalette& under) -> AppearanceWatch::Colors {
        const QColor primary = Palette::primaryLabel(under);
        const QColor base = Palette::withOpacity(primary, 0.03);
        // The base is nearly transparent, so readability is judged against the 3% tint laid over
        // the ground behind the editor.
        const QColor ground = Palette::laidOver(base, Palette::groundIn(text, under));
        return {{QPalette::Base, base},
                {QPalette::Text, Palette::readableTextOn(Palette::withOpacity(primary, 0.92), ground, under)}};
    });
    column->addWidget(m_text, 1);
    column->addWidget(reportDivider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 14, 20, 14);
    footer->setSpacing(8);
    m_transient = plainLabel(QString(), Fonts::system(11.5),
                             [](const QPalette&) { return Palette::withOpacity(Palette::successGreen(), 0.85); }, this);
    // showTransient and clearTransient cast the label's effect to this type without a check, so it
    // must stay a QGraphicsOpacityEffect.
    m_transient->setGraphicsEffect(new QGraphicsOpacityEffect(m_transient));
    footer->addWidget(m_transient);
    footer->addStretch(1);
    m_copy = new QPushButton(QStringLiteral("Copy to clipboard"), this);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &DiagnosticReportSheet::copyToClipboard);
    footer->addWidget(m_copy);
    m_mail = new QPushButton(QStringLiteral("Send via Mail"), this);
    m_mail->setDefault(true);
    connect(m_mail, &QPushButton::clicked, this, &DiagnosticReportSheet::sendViaMail);
    footer->addWidget(m_mail);
    column->addLayout(footer);
}

DiagnosticReportSheet::~DiagnosticReportSheet() = default;

// Without a builder the report is an empty string. The text is in place before the base class
// handles the event, and the keyboard focus starts on the mail button.
void DiagnosticReportSheet::showEvent(QShowEvent* event)
{
    // Built once per showing; it stays as it is while the sheet is open.
    m_reportText = m_deps.buildReport ? m_deps.buildReport() : QString();
    m_text->setPlainText(m_reportText);
    m_mail->setFocus();
    QDialog::showEvent(event);
}

void DiagnosticReportSheet::keyPressEvent(QKeyEvent* event)
{
    // "Close" answers Ctrl+Escape wherever the focus is in the sheet.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::ControlModifier) {
        m_close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString DiagnosticReportSheet::transientText() const { return m_transient->text(); }

void DiagnosticReportSheet::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(m_reportText);
    showTransient(QStringLiteral("Copied"));
}

// The coroutine starts at once and carries on without anyone holding its task.
void DiagnosticReportSheet::sendViaMail() { sendMail(); }

QCoro::Task<void> DiagnosticReportSheet::sendMail()
{
    // The sheet can be closed and deleted while the mail program is being opened, and the
    // coroutine outlives it. After the co_await no member may be touched until this pointer has
    // been checked.
    QPointer<DiagnosticReportSheet> self(this);
    auto sending = mailReport(m_reportText, m_deps.openMail);
    const bool opened = co_await std::move(sending);
    if (!self)
        co_return;
    showTransient(opened ? QStringLiteral("Mail draft opened") : QStringLiteral("No mail app found"));
}

void DiagnosticReportSheet::showTransient(const QString& text)
{
    m_transient->setText(text);
    // Makes a fade-out already under way stale, so its end won't wipe the new text.
    ++m_transientGeneration;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_transient->graphicsEffect());
    auto* fade = new QPropertyAnimation(effect, "opacity", m_transient);
    fade->setDuration(200);
    // A message arriving mid-fade at opacity 0.4 goes on from 0.4 instead of jumping; at full
    // opacity the fade restarts from 0, so a repeat of the same words still shows.
    fade->setStartValue(effect->opacity() < 1.0 ? effect->opacity() : 0.0);
    fade->setEndValue(1.0);
    connect(fade, &QAbstractAnimation::finished, fade, &QObject::deleteLater);
    Animations::start(fade);
    m_clears.push_back(m_deps.clock.after(kTransientFor, this, [this] { clearTransient(); }));
}

// Starts from whatever opacity is current and empties the label only when the fade ends, so
// transientText keeps returning the message until then.
void DiagnosticReportSheet::clearTransient()
{
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_transient->graphicsEffect());
    auto* fade = new QPropertyAnimation(effect, "opacity", m_transient);
    fade->setDuration(200);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    // A message shown while this one fades stays.
    connect(fade, &QAbstractAnimation::finished, m_transient,
            [this, generation = m_transientGeneration] {
                // If generation 1 was captured and a message shown during the fade raised the
                // member to 2, the two differ and the new text is kept. Otherwise 1 equals 1 and
                // the label is emptied.
                if (generation == m_transientGeneration)
                    m_transient->clear();
            });
    connect(fade, &QAbstractAnimation::finished, fade, &QObject::deleteLater);
    Animations::start(fade);
}

} // namespace velled
