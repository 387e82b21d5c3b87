/*
 * Builds the frame and the small shared parts that settings panes are put together from.
 * scaffoldPane puts a SettingsSectionScaffold into a pane, hands it a content widget through
 * setContent and returns that widget's column, to which the pane then adds its rows.
 * SettingsToggleRow keeps no value of its own: its switch mirrors a SettingsBinding, which is
 * written when the switch changes and read back by refresh. The divider line and the radio circle
 * take their colours from the palette at each paint, so they hold no colour that could go stale.
 */
#include "settings/SettingsScaffold.h"

#include "picker/PickerWidgets.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

namespace velled {

namespace {

// Wrapping lines grow as tall as their text; a large cap stands for "no limit".
constexpr int kSettingsScaffoldManyLines = 1000;

// A line one pixel high that widens with its layout. The opacity it is given is scaled by 0.25 at
// paint time, so the scaffold's 0.3 reaches the palette helper as 0.075.
class SettingsDividerLine final : public QWidget {
public:
    SettingsDividerLine(double opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::withOpacity(Palette::primaryLabel(palette()), 0.25 * m_opacity));
    }

private:
    double m_opacity;
};

} // namespace

// --- SettingsSectionScaffold ------------------------------------------------------------

SettingsSectionScaffold::SettingsSectionScaffold(const QString& title, const QString& description,
                                                 bool usesInternalScroll, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsScaffold"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("scaffoldHeader"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 24, 24, 16);
    headerLayout->setSpacing(6);
    QFont titleFont = Fonts::system(22, Fonts::Weight::Semibold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    m_title = new TextLine(title, titleFont, Tone::primary(1.0), header);
    m_title->setObjectName(QStringLiteral("scaffoldTitle"));
    headerLayout->addWidget(m_title);
    // Without a description no widget is made and m_description stays null; description() tests
    // for that and returns an empty string.
    if (!description.isEmpty()) {
        m_description = new TextLine(description, Fonts::system(12.5), Tone::primary(0.6), header);
        m_description->setObjectName(QStringLiteral("scaffoldDescription"));
        m_description->setMaxLines(kSettingsScaffoldManyLines);
        headerLayout->addWidget(m_description);
    }
    m_column->addWidget(header);
    m_column->addWidget(new SettingsDividerLine(0.3, this));

    // The mode is settled here for good: m_scroll stays null without internal scrolling, and
    // setContent and usesInternalScroll() both go by that pointer.
    if (usesInternalScroll) {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("scaffoldScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The content is resized with the viewport, but not below its own minimum. As the
        // horizontal bar is off, a pane with a minimum wider than the viewport is cut at the edge.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_column->addWidget(m_scroll, 1);
    }
}

void SettingsSectionScaffold::setContent(QWidget* content)
{
    // m_content is a QPointer, so content that was already destroyed elsewhere reads as null here
    // and is not touched. Passing null to this method only removes the old content.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    if (m_scroll) {
        auto* padded = new QWidget;
        padded->setObjectName(QStringLiteral("scaffoldPadding"));
        padded->setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(padded);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(content);
        // The stretch takes the spare height, so short content stays at the top instead of being
        // spread over the viewport.
        layout->addStretch(1);
        // The scroll area owns the wrapper and deletes the one it held before, together with
        // anything still inside it.
        m_scroll->setWidget(padded);
    } else {
        content->setParent(this);
        // The content gets all the height left under the divider. No padding is added on this
        // path, so the content brings its own margins.
        m_column->addWidget(content, 1);
    }
}

QString SettingsSectionScaffold::title() const { return m_title->text(); }

QString SettingsSectionScaffold::description() const { return m_description ? m_description->text() : QString(); }

// --- SettingsToggleRow ------------------------------------------------------------------

SettingsToggleRow::SettingsToggleRow(const QString& label, const QString& description, SettingsBinding isOn,
                                     std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent), m_isOn(std::move(isOn)), m_onToggle(std::move(onToggle))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_label = new TextLine(label, Fonts::system(13, Fonts::Weight::Medium), Tone::primary(1.0), this);
    m_label->setObjectName(QStringLiteral("rowLabel"));
    m_description = new TextLine(description, Fonts::system(11.5), Tone::primary(0.55), this);
    m_description->setObjectName(QStringLiteral("rowDescription"));
    m_description->setMaxLines(kSettingsScaffoldManyLines);
    column->addWidget(m_label);
    column->addWidget(m_description);
    row->addLayout(column, 1);
    m_switch = new SwitchButton(this);
    m_switch->setObjectName(QStringLiteral("rowSwitch"));
    m_switch->setAccessibleName(label);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    refresh();
    // The switch has already flipped when this runs. With the bound value off, a click arrives as
    // true while isOn() still says false, so true is written, reported and read back. If the
    // setter keeps the old value, refresh() turns the switch back, though m_onToggle has been told
    // of the change.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        // When the bound value already agrees, for example because it changed elsewhere before a
        // refresh(), there is nothing to write or report.
        if (on == this->isOn())
            return;
        if (m_isOn.set)
            m_isOn.set(on);
        if (m_onToggle)
            m_onToggle(on);
        refresh();
    });
}

QString SettingsToggleRow::label() const { return m_label->text(); }

QString SettingsToggleRow::description() const { return m_description->text(); }

// Asks the binding on every call; a binding without a getter counts as off.
bool SettingsToggleRow::isOn() const { return m_isOn.get && m_isOn.get(); }

void SettingsToggleRow::refresh()
{
    // With signals blocked, setChecked does not emit toggled, so showing a value is not mistaken
    // for a user's change.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(isOn());
    m_switch->update();
}

void SettingsToggleRow::setRowOpacity(double opacity)
{
    // The widget owns its effect and deletes the previous one, so a second call replaces the
    // opacity instead of multiplying it.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(opacity);
    setGraphicsEffect(effect);
}

// --- SettingsRadioCircle ----------------------------------------------------------------

SettingsRadioCircle::SettingsRadioCircle(bool filled, QWidget* parent) : QWidget(parent), m_filled(filled)
{
    setFixedSize(14, 14);
}

void SettingsRadioCircle::setFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

void SettingsRadioCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Palette::primaryLabel(palette());
    // The ring lies wholly inside the 14-point circle.
    p.setPen(QPen(Palette::withOpacity(primary, 0.3), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    if (m_filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withOpacity(primary, 0.85));
        // The dot runs from 3.5 to 10.5, which puts its centre at 7, the same as the ring's.
        p.drawEllipse(QRectF(3.5, 3.5, 7, 7));
    }
}

// --- shared pieces ----------------------------------------------------------------------

namespace settings_ui {

// The pane must not have a layout yet, since a widget holds only one. The content widget starts
// without a parent and gets one in setContent, so the returned column belongs to the pane's
// widgets and the caller must not delete it.
QVBoxLayout* scaffoldPane(QWidget* pane, const QString& title, const QString& description, int spacing)
{
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new SettingsSectionScaffold(title, description, true, pane);
    outer->addWidget(scaffold);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    scaffold->setContent(content);
    return column;
}

// The padding is layout margin around a one-pixel line, so a padding of 12 makes a holder 25
// pixels high.
QWidget* divider(double opacity, int padding, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, padding, 0, padding);
    layout->addWidget(new SettingsDividerLine(opacity, holder));
    return holder;
}

QWidget* sectionHeader(const QString& title, QWidget* parent)
{
    auto* header = new TextLine(Fonts::sectionHeaderText(title), Fonts::sectionHeaderFont(),
                                Tone::primary(Fonts::kSectionHeaderOpacity), parent);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setContentsMargins(0, 0, 0, 2);
    return header;
}

QAbstractButton* smallBorderedButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(Fonts::system(12));
    // A push button inside a dialog is auto-default unless told otherwise, and Enter could then
    // press it.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Works out the colour that results from laying the wash over the window, as one opaque colour
// that needs nothing painted beneath it.
QColor openCardBackdrop(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor wash = Palette::groundWash(palette, 0.03);
    const float a = wash.alphaF();
    // Ordinary source-over blending per channel: a channel of 0 at alpha 0.03 over a window
    // channel of 1 gives 1 * 0.97 + 0 * 0.03 = 0.97.
    const auto mix = [a](float under, float over) { return under * (1 - a) + over * a; };
    return QColor::fromRgbF(mix(window.redF(), wash.redF()), mix(window.greenF(), wash.greenF()),
                            mix(window.blueF(), wash.blueF()));
}

} // namespace settings_ui

} // namespace velled
