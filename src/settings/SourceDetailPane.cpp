/*
 * Switches a source's pane between its own content and a wizard host, and supplies the shared
 * pieces such panes are made of. Starting or closing a wizard changes the pane's state and calls
 * rebuild(); build() then picks what to show and fades from the old picture when the state differs
 * from the last one. Return is caught by an event filter on the window and passed to the wizard or
 * to the pane's main button. Item rows work out hovering from enter and leave events, pointer
 * moves in the window and changes of their own place, and show their buttons accordingly.
 */
#include "settings/SourceDetailPane.h"

#include "onboarding/ConnectSourceStep.h"
#include "onboarding/OnboardingServices.h"
#include "picker/PickerWidgets.h"
#include "settings/SourceWizardHost.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/SourceSettings.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "settings/SettingsScaffold.h"
#include "settings/SettingsSymbols.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/StrayClickGuard.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace velled {

// The text names the writer: action("disconnect") gives "the Settings window: disconnect". Without
// settings the result is a default SourceRun.
SourceRun SourcesPaneServices::action(const QString& what) const
{
    return settings ? settings->writer(QStringLiteral("the Settings window: ") + what) : SourceRun();
}

// The services are held by reference, so they must outlive the pane.
SourceDetailPane::SourceDetailPane(SourcesPaneServices& services, QWidget* parent)
    : RebuildingView(parent), m_services(services)
{
    // Open, the pane shows the settings file as it is: a hand edit shows without waiting
    // for the next write.
    if (m_services.settings)
        m_services.settings->watchFileFor(this);
}

void SourceDetailPane::startWizard(std::unique_ptr<OnboardingFlow> flow)
{
    // Null is an ordinary case here: the reconfigure makers return it when no mapping is saved.
    if (!flow || !m_services.wizard || !m_services.steps)
        return;
    // The run and the flag are both set before rebuild(), because build() shows a wizard only when
    // it finds the two together.
    m_pending = std::move(flow);
    m_wizardShown = true;
    rebuild();
}

void SourceDetailPane::closeWizard()
{
    // A second close request for the same run stops here, so wizardClosed() is called once per
    // run.
    if (!m_wizardShown)
        return;
    m_wizardShown = false;
    // Forgets the host without deleting it. From here pressReturn() no longer forwards to it, and
    // build() sees no wizard.
    m_host.clear();
    // The host (and its flow) goes on the next turn: this may run inside the flow.
    rebuild();
    wizardClosed();
}

QWidget* SourceDetailPane::build()
{
    // Hidden but still laid out: the picture the change fades out from.
    QWidget* old = content();
    // The old main button must not answer Return for the new content; buildContent() names a new
    // one through setPrimary().
    m_primary.clear();
    QWidget* built = nullptr;
    if (m_wizardShown && m_pending) {
        // The host's close callback may be called when the pane is already gone, so it checks a
        // guarded pointer first.
        QPointer<SourceDetailPane> self(this);
        m_host = new SourceWizardHost(
            std::move(m_pending),
            [self] {
                if (self)
                    self->closeWizard();
            },
            *m_services.wizard, m_services.steps, this);
        built = m_host;
    } else {
        built = buildContent();
    }
    const bool wizard = m_host && built == m_host;
    // The wizard is (true, 0) whatever the pane's own layout is, and the own layouts are (false,
    // n). Going from layout 0 to layout 1 compares (false, 0) with (false, 1) and counts as a
    // change; a rebuild within one layout does not.
    const std::pair<bool, int> state{wizard, wizard ? 0 : contentState()};
    // At the first build no state is stored yet, so the pane appears without a fade.
    const bool changed = m_shownState && *m_shownState != state;
    m_shownState = state;
    // The transition host is used only while it is still an ancestor, since the old content's
    // position is mapped into it below.
    QWidget* host = m_transitionHost && m_transitionHost->isAncestorOf(this) ? m_transitionHost.data() : this;
    // The signal depends on the fade having started: if start() returns false, the new content is
    // simply shown and nothing is emitted.
    if (changed && old &&
        FadeOverlay::start(host, Animations::snapshot(old), mapTo(host, old->pos()), settings_ui::openCardBackdrop(palette()),
                           stateChangeMs, Animations::easeInEaseOut()))
        emit contentStateChanged();
    return built;
}

// A wizard on show takes Return first, and its answer is final. Otherwise the pane's button is
// clicked if it exists, is enabled and is not hidden within the pane. False tells the caller that
// the key is still unused.
bool SourceDetailPane::pressReturn()
{
    if (m_host)
        return m_host->pressReturn();
    if (!m_primary || !m_primary->isEnabled() || !m_primary->isVisibleTo(this))
        return false;
    m_primary->click();
    return true;
}

// The filter is installed on showing rather than in the constructor because the pane may not be in
// its final window until then. If it is later shown in a different window, the filter moves along,
// so the former window no longer presses this pane's button.
void SourceDetailPane::showEvent(QShowEvent* event)
{
    RebuildingView::showEvent(event);
    // Return that nothing on its way took reaches the window: after a click on a blank
    // spot, or with the focus on a control that does not use Return.
    if (QWidget* top = window(); top != m_returnWindow) {
        if (m_returnWindow)
            m_returnWindow->removeEventFilter(this);
        m_returnWindow = top;
        top->installEventFilter(this);
    }
}

// The filter stays installed while the pane is hidden, hence the isVisible() check.
bool SourceDetailPane::eventFilter(QObject* watched, QEvent* event)
{
    // Keys reach only the active window.
    if (watched == m_returnWindow && event->type() == QEvent::KeyPress && isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, so that is accepted too; Return with
        // Shift or Ctrl passes through. The key is consumed only if pressReturn() used it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) && pressReturn())
            return true;
    }
    return RebuildingView::eventFilter(watched, event);
}

namespace detail_ui {

// `button` is written without a check, so the caller must pass a valid address. It receives the
// button in the disabled case as well.
QWidget* connectInvitation(const QString& title, const QString& text, const QString& buttonTitle,
                           const std::optional<QString>& unavailable, QAbstractButton** button, QWidget* parent)
{
    QWidget* box = centredColumn(18, QMargins(0, 28, 0, 28), parent);
    // The cast relies on centredColumn() giving its box a QVBoxLayout; a change of layout there
    // must be followed here.
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    QFont titleFont = Fonts::system(18, Fonts::Weight::Semibold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    auto* heading = new TextLine(title, titleFont, Tone::primary(1.0), box);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addWidget(centredText(text, Fonts::system(12.5), Tone::primary(0.65), 380, box), 0,
                      Qt::AlignHCenter);
    auto* connectButton = new InkPillButton(buttonTitle, QStringLiteral("↗"), box);
    connectButton->setGlyphFont(Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced), 0.65);
    // Dimmed as the wizard's connect button is, so it does not look pressable.
    connectButton->setDisabledOpacity(0.5);
    column->addWidget(connectButton, 0, Qt::AlignHCenter);
    if (unavailable) {
        connectButton->setEnabled(false);
        QWidget* why = centredText(*unavailable, Fonts::system(12), Tone::primary(0.65), 320, box);
        why->setObjectName(QStringLiteral("unavailableText"));
        column->addWidget(why, 0, Qt::AlignHCenter);
    } else {
        QFont italic = Fonts::system(11);
        italic.setItalic(true);
        column->addWidget(centredText(QStringLiteral("Opens a browser tab. Come back when you're done — Velled detects "
                                                     "it automatically."),
                                      italic, Tone::primary(0.5), 320, box),
                          0, Qt::AlignHCenter);
    }
    *button = connectButton;
    return box;
}

// A missing relay is reported before a missing Trello key, so one reason is shown even when both
// apply. Without wizard services there is nothing to ask, and the result is none.
std::optional<QString> connectUnavailableText(const SourcesPaneServices& services, const QString& sourceName)
{
    // The wizard's connect step would say the same after the click.
    if (services.wizard)
        if (std::optional<QString> noRelay = noRelayText(*services.wizard, sourceName))
            return noRelay;
    // The name is compared exactly, so callers must spell it "Trello".
    if (sourceName == QLatin1String("Trello") && services.wizard && !services.wizard->trelloKeyConfigured)
        return TrelloConnectFlow::noKeyText;
    return std::nullopt;
}

QWidget* connectedLine(const QString& text, QWidget* parent)
{
    return statusLine(Palette::withOpacity(QColor(0x34, 0xc7, 0x59), 0.85), 7, text, Fonts::system(12.5),
                      Tone::primary(0.85), parent);
}

QAbstractButton* disconnectButton(QWidget* parent)
{
    QAbstractButton* button = settings_ui::smallBorderedButton(QStringLiteral("Disconnect"), parent);
    button->setObjectName(QStringLiteral("disconnect"));
    stray_clicks::guard(button);
    return button;
}

// The row comes back without a parent; the caller has to add it to a layout, which then owns it.
QHBoxLayout* actionRow(const QList<QAbstractButton*>& leading, QAbstractButton* disconnect)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (QAbstractButton* button : leading)
        row->addWidget(button);
    row->addStretch(1);
    row->addWidget(disconnect);
    return row;
}

QWidget* centredColumn(int spacing, QMargins insets, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(insets);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignHCenter);
    return box;
}

TextBlock* centredText(const QString& text, const QFont& font, Tone tone, double maxWidth, QWidget* parent)
{
    auto* block = new TextBlock(text, font, tone, parent);
    block->setMaxWidth(maxWidth);
    block->setLineSpacing(2);
    block->setAlignment(Qt::AlignHCenter);
    return block;
}

QWidget* statusLine(const QColor& dot, double dotSize, const QString& text, const QFont& font, Tone tone,
                    QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SymbolIcon(SymbolIcon::Symbol::dot, QSizeF(dotSize, dotSize), Tone::of(dot), row));
    auto* line = new TextLine(text, font, tone, row);
    line->setObjectName(QStringLiteral("statusText"));
    layout->addWidget(line);
    return row;
}

namespace {

// The round edit and remove marks of an item row.
class DetailRowIconButton final : public QAbstractButton {
public:
    enum class Mark { pencil, cross };
    DetailRowIconButton(Mark mark, double size, double opacity, QWidget* parent)
        : QAbstractButton(parent), m_mark(mark), m_opacity(opacity)
    {
        // One extra pixel on each side leaves room for the smoothed edge: size 14 makes a 16 pixel
        // widget, and paintEvent() takes the margin off again to draw a 14 pixel circle.
        setFixedSize(int(size) + 2, int(size) + 2);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        // A pressed button is darker by 0.2, for example 0.75 instead of 0.55 for the edit mark.
        p.setBrush(Palette::withOpacity(Palette::primaryLabel(palette()), isDown() ? m_opacity + 0.2 : m_opacity));
        p.drawEllipse(r);
        p.setPen(QPen(palette().color(QPalette::Base), 1.4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = r.center();
        // Half the extent of the mark, in proportion to the circle: 14 * 0.22 is about 3.1 pixels
        // each way from the centre.
        const double k = r.width() * 0.22;
        if (m_mark == Mark::cross) {
            p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
            p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
        } else {
            // The pencil is one diagonal stroke with a dot just past its lower left end, as y
            // grows downwards.
            p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
            p.drawPoint(c + QPointF(-k - 0.6, k + 0.6));
        }
    }

private:
    Mark m_mark;
    double m_opacity;
};

} // namespace

// Without `onEdit` the row has no edit button and m_edit stays null, so code using it must check.
// The remove button is always created, even with an empty `onRemove`, and a click then does
// nothing.
ItemRow::ItemRow(const QString& symbol, const QString& name, const QString& summary, std::function<void()> onEdit,
                 std::function<void()> onRemove, const QString& editTip, const QString& removeTip, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* mark = new SettingsSymbolView(symbol, 11, 0.5, this);
    mark->setObjectName(QStringLiteral("itemSymbol"));
    row->addWidget(mark);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new TextLine(name, Fonts::system(12.5, Fonts::Weight::Medium), Tone::primary(1.0), this);
    title->setObjectName(QStringLiteral("itemName"));
    column->addWidget(title);
    // A null summary leaves the line out; an empty string that is not null still gets its line.
    if (!summary.isNull()) {
        auto* line = new TextLine(summary, Fonts::system(10.5), Tone::primary(0.55), this);
        line->setObjectName(QStringLiteral("itemSummary"));
        column->addWidget(line);
    }
    row->addLayout(column, 1);
    if (onEdit) {
        m_edit = new DetailRowIconButton(DetailRowIconButton::Mark::pencil, 14, 0.55, this);
        m_edit->setObjectName(QStringLiteral("editItem"));
        m_edit->setToolTip(editTip);
        connect(m_edit, &QAbstractButton::clicked, this, [onEdit] { onEdit(); });
        row->addWidget(m_edit);
    }
    // Beside an edit button the cross matches its size of 14; alone it is 12.
    m_remove = new DetailRowIconButton(DetailRowIconButton::Mark::cross, onEdit ? 14 : 12, 0.45, this);
    m_remove->setObjectName(QStringLiteral("removeItem"));
    stray_clicks::guard(m_remove);
    m_remove->setToolTip(removeTip);
    connect(m_remove, &QAbstractButton::clicked, this, [onRemove] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(m_remove);
    // Hidden buttons keep their room, so the row does not jump.
    QSizePolicy keep = m_remove->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_remove->setSizePolicy(keep);
    m_remove->hide();
    if (m_edit) {
        // Both buttons are of one class, so the policy taken from the remove button fits this one
        // too.
        m_edit->setSizePolicy(keep);
        m_edit->hide();
    }
}

// All hover changes pass through here, so the buttons and the background, which paintEvent() tints
// by m_hovered, stay in step. Repeated calls with the same value return early, which matters
// because every pointer move in the window leads here.
void ItemRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (m_edit)
        m_edit->setVisible(hovered);
    m_remove->setVisible(hovered);
    update();
}

void ItemRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ItemRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

bool ItemRow::event(QEvent* event)
{
    // The base class handles the event first, so the checks below run after its own handling.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        watchPlacement();
        // Forgetting the last place forces a fresh check on showing. A row hidden and shown again
        // at the same spot would otherwise look unmoved to placed() and keep its old hover state.
        m_placed = QRect();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
        placed();
        break;
    default:
        break;
    }
    return handled;
}

// Runs at each showing, so a row that was given a new parent picks up the widgets now around it.
// The walk begins at the parent, since the row's own moves arrive in event(), and ends at the
// window.
void ItemRow::watchPlacement()
{
    // A row is placed anew when a widget around it moves (the pane's content laid out
    // after the wizard closed): an enter sent while it stood elsewhere is stale then.
    for (QWidget* around = parentWidget(); around; around = around->parentWidget()) {
        // Widgets already listed are skipped, so repeated showings do not make the list grow.
        if (!m_watched.contains(around)) {
            m_watched << around;
            around->installEventFilter(this);
        }
        if (around->isWindow())
            break;
    }
    // Every move in the window, so a row the pointer left without a leave of its own lets go.
    if (QWindow* window = this->window()->windowHandle(); window && window != m_pointerWindow) {
        m_pointerWindow = window;
        window->installEventFilter(this);
    }
}

bool ItemRow::eventFilter(QObject* watched, QEvent* event)
{
    // Two kinds of object are watched: the native window for pointer events, the surrounding
    // widgets for moves and resizes. Nothing is consumed, so the events go on to their receivers.
    if (watched == m_pointerWindow) {
        if (event->type() == QEvent::MouseMove)
            followPointer(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        else if (event->type() == QEvent::Leave)
            setHovered(false);
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        placed();
    }
    return QWidget::eventFilter(watched, event);
}

void ItemRow::placed()
{
    // The place is measured within the window, so dragging the whole window changes nothing here.
    // A row going from (20, 100) to (20, 140) does differ, and the current cursor position then
    // decides.
    const QRect place(mapTo(window(), QPoint(0, 0)), size());
    // A hidden row returns before storing its place, so a move made while hidden is not taken as
    // handled.
    if (place == m_placed || !isVisible())
        return;
    m_placed = place;
    followPointer(QCursor::pos());
}

void ItemRow::followPointer(QPoint global) { setHovered(isUnderPointer(global)); }

bool ItemRow::isUnderPointer(QPoint global) const
{
    if (!isVisible() || !rect().contains(mapFromGlobal(global)))
        return false;
    // Only where the row shows, not under another window or a child window of its own.
    const QWidget* top = window();
    // childAt() gives the topmost child at that point. Over the edit button it is the button,
    // which has the row as ancestor, so the row counts as hovered; over a widget covering the row
    // it is that widget, and the row does not. Where there is no child it is null, which also
    // gives false.
    const QWidget* at = top->childAt(top->mapFromGlobal(global));
    return at == this || isAncestorOf(at);
}

void ItemRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(shape, Palette::groundWash(palette(), m_hovered ? 0.05 : 0.02));
}

} // namespace detail_ui

} // namespace velled
