/*
 * Joins a handful of settings services to one pane of switches, buttons and colour scheme rows.
 * The model wraps the services, applies the rules between them, such as sandbox and permission,
 * and reduces their signals to a single changed(). The view builds its widgets once; user input
 * goes to the model, and changed() brings control back to the view's refresh, which reads the
 * state anew. The login item is the exception: the model caches its state, re-reading it after a
 * write and whenever the pane is shown. Scheme rows are matched to schemes by position, so both
 * loops depend on the same order.
 */
#include "settings/GeneralSettingsView.h"

#include "core/SessionColorSchemeConfig.h"
#include "diagnostics/HeartbeatService.h"
#include "pill/PillPositionStore.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/LoginItemManager.h"
#include "platform/WindowGuardian.h"
#include "settings/SettingsButtons.h"
#include "settings/SettingsScaffold.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QPainter>

namespace velled {

const QString GeneralSettingsModel::kSandboxVariable = QStringLiteral("APP_SANDBOX_CONTAINER_ID");

// An explicit sandboxed value in the dependencies wins; otherwise the mere presence of the
// environment variable decides, even with an empty value. The answer is fixed for the life of the
// model, which lets the view choose its reserve row just once.
GeneralSettingsModel::GeneralSettingsModel(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(deps)
    , m_sandboxed(deps.sandboxed.value_or(qEnvironmentVariableIsSet(kSandboxVariable.toLatin1().constData())))
{
    // Cached because no change signal of the login item is connected here, unlike the services
    // below, whose getters are read live.
    m_loginItemEnabled = m_deps.loginItem.isEnabled();
    auto notify = [this] { emit changed(); };
    connect(&m_deps.guardianConfig, &WindowGuardianConfig::isEnabledChanged, this, notify);
    connect(&m_deps.permission, &AccessibilityPermissionMonitor::isGrantedChanged, this, notify);
    connect(&m_deps.heartbeat, &HeartbeatService::isEnabledChanged, this, notify);
    connect(&m_deps.colors, &SessionColorSchemeConfig::schemeChanged, this, notify);
    connect(&m_deps.pillPosition, &PillPositionStore::rememberPositionChanged, this, notify);
    connect(&m_deps.pillPosition, &PillPositionStore::customOffsetChanged, this, notify);
}

// Emits only on a real difference, so showing the pane again with nothing changed causes no
// refresh.
void GeneralSettingsModel::refreshLoginItemState()
{
    const bool enabled = m_deps.loginItem.isEnabled();
    if (enabled == m_loginItemEnabled)
        return;
    m_loginItemEnabled = enabled;
    emit changed();
}

void GeneralSettingsModel::setLoginItem(bool enabled)
{
    // Holds the requested value while the entry is being written, so anyone reading the model
    // during that call sees the switch where the user put it.
    m_loginItemEnabled = enabled;
    // Whatever the result, the switch shows the entry as it now is.
    m_deps.loginItem.setEnabled(enabled);
    m_loginItemEnabled = m_deps.loginItem.isEnabled();
    // Sent even when the value ends up as it was. If turning on fails, the cache is false again,
    // and this signal is what makes the row drop back to off.
    emit changed();
}

bool GeneralSettingsModel::dayLineReserveEnabled() const { return !m_sandboxed && m_deps.guardianConfig.isEnabled(); }

// Stores the wish first, then acts on it. Turning on without permission stops after the request,
// leaving the setting on and so showsPermissionButton true. Turning off reaches applyConfig
// whether or not permission is granted, so the guardian hears of it.
void GeneralSettingsModel::setDayLineReserve(bool enabled)
{
    if (m_sandboxed)
        return;
    // Must come before applyConfig, which takes no argument and is called to put the stored
    // setting into effect.
    m_deps.guardianConfig.setEnabled(enabled);
    if (enabled && !m_deps.permission.isGranted()) {
        // The guardian starts by itself once the window manager allows it.
        m_deps.permission.requestPermission(AccessibilityPermissionMonitor::requestText);
        return;
    }
    m_deps.guardian.applyConfig();
}

// Asks for permission only where it would help: outside a sandbox, with the feature wanted and the
// grant still lacking. Either a grant or switching the feature off emits changed() and hides the
// button.
bool GeneralSettingsModel::showsPermissionButton() const
{
    return !m_sandboxed && m_deps.guardianConfig.isEnabled() && !m_deps.permission.isGranted();
}

bool GeneralSettingsModel::rememberPosition() const { return m_deps.pillPosition.rememberPosition(); }

void GeneralSettingsModel::setRememberPosition(bool remember) { m_deps.pillPosition.setRememberPosition(remember); }

// One displaced axis is enough: an offset of width 0 and height 12 shows the button, and only 0 by
// 0 hides it.
bool GeneralSettingsModel::showsResetButton() const
{
    const ScreenSize offset = m_deps.pillPosition.customOffset();
    return offset.width != 0 || offset.height != 0;
}

void GeneralSettingsModel::resetPillPosition() { m_deps.pillPosition.resetCustomOffset(); }

SessionColorScheme GeneralSettingsModel::scheme() const { return m_deps.colors.scheme(); }

void GeneralSettingsModel::selectScheme(SessionColorScheme scheme) { m_deps.colors.setScheme(scheme); }

bool GeneralSettingsModel::heartbeatEnabled() const { return m_deps.heartbeat.isEnabled(); }

void GeneralSettingsModel::setHeartbeatEnabled(bool enabled) { m_deps.heartbeat.setEnabled(enabled); }

// An empty string means that there is nothing to say, and the view then adds no line.
QString GeneralSettingsModel::heartbeatNote() const
{
    return m_deps.heartbeat.hasPingAddress() ? QString() : HeartbeatService::noAddressNote();
}

// --- the view ---------------------------------------------------------------------------

namespace {

// The eight colours of one scheme, 10-point dots 3 apart.
class GeneralSwatchRow final : public QWidget {
public:
    GeneralSwatchRow(SessionColorScheme scheme, QWidget* parent) : QWidget(parent), m_scheme(scheme)
    {
        // Each dot takes 10 points plus a gap of 3, and the last one needs no gap: eight colours
        // give 8 * 13 - 3 = 101.
        setFixedSize(int(allSessionColors.size()) * 13 - 3, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        double x = 0;
        for (SessionColor color : allSessionColors) {
            const quint32 hex = rgbHex(color, m_scheme);
            // The value is packed as 0xRRGGBB, so 0x34C759 comes apart into 52, 199 and 89.
            p.setBrush(QColor::fromRgb((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff));
            p.drawEllipse(QRectF(x, 0, 10, 10));
            x += 13;
        }
    }

private:
    SessionColorScheme m_scheme;
};

// The scheme row's radio: a 16-point ring, stronger and with an 8-point dot when selected.
class GeneralSchemeRadio final : public QWidget {
public:
    explicit GeneralSchemeRadio(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Palette::primaryLabel(palette());
        const double width = m_selected ? 1.8 : 1.2;
        p.setPen(QPen(m_selected ? primary : Palette::withOpacity(primary, 0.3), width));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the ring is inset by half its width to stay inside the
        // widget. At 1.8 the path runs from 0.9 to 15.1 and the stroke just fills 0 to 16.
        p.drawEllipse(QRectF(width / 2, width / 2, 16 - width, 16 - width));
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(primary);
            // Centred by 4 + 8 + 4 = 16, the widget's side.
            p.drawEllipse(QRectF(4, 4, 8, 8));
        }
    }

private:
    bool m_selected = false;
};

SettingsPlainButton* generalSchemeRow(SessionColorScheme scheme, QWidget* parent)
{
    auto* row = new SettingsPlainButton(parent);
    row->setObjectName(QStringLiteral("scheme-") + toString(scheme));
    row->setAccessibleName(displayName(scheme));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);
    auto* radio = new GeneralSchemeRadio(row);
    // The view's refresh finds the radio by this name and casts the result without checking, so no
    // other child of the row may carry it.
    radio->setObjectName(QStringLiteral("schemeRadio"));
    layout->addWidget(radio, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(new TextLine(displayName(scheme), Fonts::system(13, Fonts::Weight::Medium), Tone::primary(1.0), row));
    column->addWidget(new GeneralSwatchRow(scheme, row));
    auto* summaryLine = new TextLine(summary(scheme), Fonts::system(11.5), Tone::primary(0.55), row);
    summaryLine->setMaxLines(100);
    column->addWidget(summaryLine);
    layout->addLayout(column, 1);
    return row;
}

} // namespace

GeneralSettingsView::GeneralSettingsView(GeneralSettingsModel* model, std::function<QWidget*(QWidget*)> makeDiagnostics,
                                         QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("generalPane"));
    // The view takes ownership, so the model must be on the heap and not be owned elsewhere. The
    // lambdas below capture the bare pointer and rely on the model living as long as the pane.
    m_model->setParent(this);
    QVBoxLayout* column = settings_ui::scaffoldPane(this, QStringLiteral("General"), QStringLiteral("App-wide behavior."), 14);
    // The widget that carries the column's layout; it serves as the parent for the rows and
    // buttons added below.
    QWidget* content = column->parentWidget();
    GeneralSettingsModel* m = m_model;

    // A toggle row takes a getter and setter pair and a separate callback. Here the setter is
    // empty and the callback does the work, while the remember and heartbeat rows do the reverse.
    // Filling in one of the two keeps a single path to the model.
    m_loginRow = new SettingsToggleRow(QStringLiteral("Start at Login"),
                                       QStringLiteral("Launch Velled automatically when you log in."),
                                       {[m] { return m->loginItemEnabled(); }, [](bool) {}},
                                       [m](bool on) { m->setLoginItem(on); }, content);
    m_loginRow->setObjectName(QStringLiteral("loginRow"));
    column->addWidget(m_loginRow);

    // The sandboxed row has a getter fixed at false and empty handlers, so it can't reach the
    // guardian. Both variants fill m_reserveRow, which lets refresh treat them alike.
    if (m->isSandboxed()) {
        m_reserveRow = new SettingsToggleRow(
            QStringLiteral("Reserve space for day-line"),
            QStringLiteral("Not available in this build — Velled runs inside a sandbox, which blocks the window "
                           "control needed for this feature. Future versions may revive it via a helper outside the "
                           "sandbox."),
            {[] { return false; }, [](bool) {}}, [](bool) {}, content);
        m_reserveRow->setEnabled(false);
        m_reserveRow->setRowOpacity(0.55);
    } else {
        m_reserveRow = new SettingsToggleRow(
            QStringLiteral("Reserve space for day-line"),
            QStringLiteral("Keeps zoomed windows from sliding under the day-line at the top of the screen. Needs a "
                           "window manager that lets Velled move windows."),
            {[m] { return m->dayLineReserveEnabled(); }, [](bool) {}}, [m](bool on) { m->setDayLineReserve(on); },
            content);
    }
    m_reserveRow->setObjectName(QStringLiteral("reserveRow"));
    column->addWidget(m_reserveRow);
    // Always created and placed; refresh decides from the model whether it is visible.
    m_permission = settingsChipButton(QStringLiteral("Permission needed — tap to grant"), QColor(0xff, 0x95, 0x00),
                                      std::nullopt, ChipSymbol{QStringLiteral("arrow.up.right"), 9, 0.55},
                                      Tone::of(QColor(0xff, 0x95, 0x00), 0.08), content);
    m_permission->setObjectName(QStringLiteral("permissionButton"));
    connect(m_permission, &QAbstractButton::clicked, this, [m] { m->grantAccessibilityPermission(); });
    auto* permissionRow = new QHBoxLayout;
    permissionRow->setContentsMargins(2, 0, 0, 0);
    permissionRow->addWidget(m_permission);
    permissionRow->addStretch(1);
    column->addLayout(permissionRow);

    column->addWidget(settings_ui::divider(0.4, 4, content));
    column->addWidget(settings_ui::sectionHeader(QStringLiteral("Pill position"), content));
    auto* pillBlock = new QVBoxLayout;
    pillBlock->setSpacing(8);
    m_rememberRow = new SettingsToggleRow(
        QStringLiteral("Remember pill position"),
        QStringLiteral("Drag the pill anywhere on screen — it stays there until you move it again. Without this, the "
                       "pill drifts back to its centered position after each drag."),
        {[m] { return m->rememberPosition(); }, [m](bool on) { m->setRememberPosition(on); }}, [](bool) {}, content);
    m_rememberRow->setObjectName(QStringLiteral("rememberRow"));
    pillBlock->addWidget(m_rememberRow);
    m_reset = settingsChipButton(QStringLiteral("Reset to default position"), std::nullopt,
                                 ChipSymbol{QStringLiteral("arrow.uturn.left"), 10, 0.65}, std::nullopt,
                                 Tone::primary(0.05), content);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    connect(m_reset, &QAbstractButton::clicked, this, [m] { m->resetPillPosition(); });
    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(2, 0, 0, 0);
    resetRow->addWidget(m_reset);
    resetRow->addStretch(1);
    pillBlock->addLayout(resetRow);
    column->addLayout(pillBlock);

    column->addWidget(settings_ui::divider(0.4, 4, content));
    column->addWidget(settings_ui::sectionHeader(QStringLiteral("Session colors"), content));
    auto* schemes = new QVBoxLayout;
    schemes->setSpacing(6);
    // Rows are appended in the order of allSessionColorSchemes, and refresh uses a row's index to
    // look up its scheme. Skipping or reordering a row here would mark the wrong one as selected.
    for (SessionColorScheme scheme : allSessionColorSchemes) {
        SettingsPlainButton* row = generalSchemeRow(scheme, content);
        // The scheme is captured by value because the loop variable is gone by the time of a
        // click. The row isn't restyled here; that follows from the model's changed().
        connect(row, &QAbstractButton::clicked, this, [m, scheme] { m->selectScheme(scheme); });
        schemes->addWidget(row);
        m_schemeRows << row;
    }
    column->addLayout(schemes);

    column->addWidget(settings_ui::divider(0.4, 4, content));
    column->addWidget(settings_ui::sectionHeader(QStringLiteral("Privacy"), content));
    m_heartbeatRow = new SettingsToggleRow(
        QStringLiteral("Anonymous activity signal"),
        QStringLiteral("Sends one ping per day on the first task you finish — a random install ID, the date, and the app "
                       "version. Nothing else leaves your computer. Helps me see if Velled is working as intended."),
        {[m] { return m->heartbeatEnabled(); }, [m](bool on) { m->setHeartbeatEnabled(on); }}, [](bool) {}, content);
    m_heartbeatRow->setObjectName(QStringLiteral("heartbeatRow"));
    column->addWidget(m_heartbeatRow);
    // Read once while building, so a note that appears or disappears later doesn't alter this
    // pane.
    if (const QString note = m->heartbeatNote(); !note.isEmpty()) {
        auto* noteLine = new TextLine(note, Fonts::system(11.5), Tone::primary(0.45), content);
        noteLine->setObjectName(QStringLiteral("heartbeatNote"));
        noteLine->setMaxLines(10);
        column->addWidget(noteLine);
    }

    // Without a factory the divider is left out too. The factory gets the content widget as parent
    // and may return null.
    if (makeDiagnostics) {
        column->addWidget(settings_ui::divider(0.4, 4, content));
        if (QWidget* diagnostics = makeDiagnostics(content))
            column->addWidget(diagnostics);
    }

    connect(m_model, &GeneralSettingsModel::changed, this, &GeneralSettingsView::refresh);
    // Sets the first visibility of the two buttons and the first selected scheme, which nothing
    // above has done.
    refresh();
}

// The login entry can be changed outside the program while the pane is hidden, so it is read again
// at each showing.
void GeneralSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->refreshLoginItemState();
}

// Reads from the model and writes only to widgets, so running it from changed() doesn't set off
// another change. It can be repeated at will.
void GeneralSettingsView::refresh()
{
    for (SettingsToggleRow* row : {m_loginRow, m_reserveRow, m_rememberRow, m_heartbeatRow})
        row->refresh();
    m_permission->setVisible(m_model->showsPermissionButton());
    m_reset->setVisible(m_model->showsResetButton());
    for (qsizetype i = 0; i < m_schemeRows.size(); ++i) {
        // Index i stands for the same scheme as in the constructor's loop: row 0 is selected when
        // the model's scheme equals the first array entry.
        const bool selected = allSessionColorSchemes[size_t(i)] == m_model->scheme();
        auto* row = static_cast<SettingsPlainButton*>(m_schemeRows[i]);
        row->setBackground(selected ? std::optional(Tone::primary(0.06)) : std::nullopt,
                           Tone::primary(selected ? 0.2 : 0.1), 8, 1);
        if (auto* radio = row->findChild<QWidget*>(QStringLiteral("schemeRadio")))
            static_cast<GeneralSchemeRadio*>(radio)->setSelected(selected);
        // The selection is carried by the background, the radio and the "selected" property, so
        // the button's own checked state is kept off.
        row->setChecked(false);
        row->setProperty("selected", selected);
    }
}

} // namespace velled
