/*
 * Builds the settings pane that shows the version, offers the welcome tour again and reports the
 * state of network, sources, schema drift and storage. facts() takes one reading of the injected
 * stores and monitors as an AboutFacts; free functions without state turn that into rows for the
 * board or plain text for the clipboard. Change signals lead to refresh(), which redraws the board
 * only when its rows differ from those last shown. Copying takes a new reading instead of reusing
 * the board's rows, so it carries details the board sums up.
 */
#include "settings/AboutSettingsView.h"

#include "core/PersistenceHealthMonitor.h"
#include "picker/PickerWidgets.h"
#include "platform/DialogLoops.h"
#include "platform/NetworkMonitor.h"
#include "settings/SettingsScaffold.h"
#include "settings/SettingsSymbols.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/trello/TrelloTokenStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

namespace velled {

QString aboutVersionString(const std::optional<QString>& shortVersion, const std::optional<QString>& build)
{
    const QString unknown = QStringLiteral("?");
    return QStringLiteral("%1 (%2)").arg(shortVersion.value_or(unknown), build.value_or(unknown));
}

// The connection decides first: a workspace name that is still known while disconnected is
// ignored. Connected without a name is a normal state and gives the plain "Connected".
QString aboutNotionStatus(bool connected, const std::optional<QString>& workspaceName)
{
    if (!connected)
        return QStringLiteral("Not connected");
    return workspaceName ? QStringLiteral("Connected to ") + *workspaceName : QStringLiteral("Connected");
}

// Follows the same order as the Notion text. The @ is added here, so the handle is expected
// without one.
QString aboutTrelloStatus(bool connected, const std::optional<QString>& handle)
{
    if (!connected)
        return QStringLiteral("Not connected");
    return handle ? QStringLiteral("Connected as @") + *handle : QStringLiteral("Connected");
}

namespace {

// Only a count of exactly 1 takes the bare noun: 1 gives "1 issue", 0 gives "0 issues", 3 gives "3
// issues". The plural is a plain added s, so pass only nouns that form it that way.
QString aboutCounted(qint64 count, const QString& noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

// Adds the counts over all keys, so {a: 2, b: 1} gives 3 and an empty map gives 0.
qint64 aboutFailureTotal(const QMap<QString, qint64>& counts)
{
    qint64 total = 0;
    for (qint64 count : counts)
        total += count;
    return total;
}

} // namespace

// Returns the same five rows in the same order whatever the facts, so two results differ only in
// values and tones; refresh() compares them whole. Inside this function Tone means AboutStatusTone
// and hides the drawing Tone that aboutTone() returns.
QList<AboutHealthRow> aboutHealthRows(const AboutFacts& facts)
{
    using Tone = AboutStatusTone;
    QList<AboutHealthRow> rows;
    rows << AboutHealthRow{QStringLiteral("Network"), facts.online ? QStringLiteral("Online") : QStringLiteral("Offline"),
                           facts.online ? Tone::ok : Tone::warning};
    // A source that is not connected is neutral, not a warning, unlike being offline in the row
    // above.
    rows << AboutHealthRow{QStringLiteral("Notion"), facts.notionStatus, facts.notionConnected ? Tone::ok : Tone::neutral};
    rows << AboutHealthRow{QStringLiteral("Trello"), facts.trelloStatus, facts.trelloConnected ? Tone::ok : Tone::neutral};
    rows << AboutHealthRow{QStringLiteral("Schema drift"),
                           facts.drift.isEmpty() ? QStringLiteral("None") : aboutCounted(facts.drift.size(), QStringLiteral("issue")),
                           facts.drift.isEmpty() ? Tone::ok : Tone::warning};
    // Whether the map is empty picks both text and tone; the total only fills in the number.
    // Counts of 2 and 1 under two keys read "3 failures this session" in the error tone.
    rows << AboutHealthRow{QStringLiteral("Storage"),
                           facts.failureCounts.isEmpty()
                               ? QStringLiteral("OK")
                               : aboutCounted(aboutFailureTotal(facts.failureCounts), QStringLiteral("failure")) +
                                     QStringLiteral(" this session"),
                           facts.failureCounts.isEmpty() ? Tone::ok : Tone::error};
    return rows;
}

// Spells out what the board only counts: one line for each drift entry and for each failure key.
// The status texts come from the same facts as the rows, so the two agree for the same reading.
QString aboutDiagnosticsSnapshot(const AboutFacts& facts)
{
    QStringList lines;
    lines << QStringLiteral("Velled ") + facts.versionString;
    lines << QStringLiteral("Linux ") + facts.systemVersion;
    lines << QString();
    lines << QStringLiteral("Network: ") + (facts.online ? QStringLiteral("online") : QStringLiteral("offline"));
    lines << QStringLiteral("Notion: ") + facts.notionStatus;
    lines << QStringLiteral("Trello: ") + facts.trelloStatus;
    lines << QString();
    if (facts.drift.isEmpty()) {
        lines << QStringLiteral("Schema drift: none");
    } else {
        lines << QStringLiteral("Schema drift (%1):").arg(facts.drift.size());
        for (const SchemaDriftStore::Entry& entry : facts.drift) {
            // The kind is a variant. Only InvalidProperty carries a name to print; any other
            // alternative is written as missing.
            QString kind;
            if (const auto* invalid = std::get_if<SchemaDriftStore::InvalidProperty>(&entry.kind))
                kind = QStringLiteral("invalid-property:") + invalid->propertyName;
            else
                kind = QStringLiteral("missing");
            // Only the first 8 characters of the item id are kept, and the ellipsis follows even a
            // shorter id. Source "s1" and item "0123456789" print as "s1 :: 01234567… :: missing".
            // The three values are filled in by one arg() call, so a percent sign in an id stays
            // as it is.
            lines << QStringLiteral("  - %1 :: %2… :: %3").arg(entry.sourceId, entry.itemId.left(8), kind);
        }
    }
    lines << QString();
    if (facts.failureCounts.isEmpty()) {
        lines << QStringLiteral("Storage: no failures this session");
    } else {
        lines << QStringLiteral("Storage failures this session:");
        // QMap iterates in key order, so the same counts always produce the same lines in the same
        // order.
        for (auto it = facts.failureCounts.cbegin(); it != facts.failureCounts.cend(); ++it)
            lines << QStringLiteral("  - %1: %2").arg(it.key()).arg(it.value());
    }
    // The separator goes between lines only, so the text does not end in a newline.
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The neutral dot is the text colour faded, worked out where it is drawn.
Tone aboutTone(AboutStatusTone tone)
{
    // There is no default case, which lets a compiler that checks enum switches point out a newly
    // added tone.
    switch (tone) {
    case AboutStatusTone::ok:
        return Tone::of(QColor(0x34, 0xc7, 0x59), 0.75);
    case AboutStatusTone::neutral:
        return Tone::primary(0.25);
    case AboutStatusTone::warning:
        return Tone::of(QColor(0xff, 0x95, 0x00), 0.85);
    case AboutStatusTone::error:
        return Tone::of(QColor(0xff, 0x3b, 0x30), 0.8);
    }
    // Reached only by a value outside the enumerators; it is drawn like neutral.
    return Tone::primary(0.25);
}


// A small bordered button whose label is a painted symbol and a text, 6 apart.
class SymbolTextButton final : public QPushButton {
public:
    SymbolTextButton(const QString& symbol, const QString& text, QWidget* parent) : QPushButton(text, parent), m_symbol(symbol)
    {
        setFont(Fonts::system(12.5));
        // Inside a dialog a push button is auto-default, and Enter could press it when it has the
        // focus; this turns that off.
        setAutoDefault(false);
        // Fixed in both directions, so a layout gives the button the size from sizeHint() and does
        // not stretch it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // QPushButton knows nothing of m_symbol, so the repaint has to be asked for here. setText()
    // does this by itself for the text.
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        updateGeometry();
        update();
    }

    // The base class would measure the text alone. The size of symbol and text together goes to
    // the style, which adds its own frame and margins.
    QSize sizeHint() const override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QSize content = labelSize();
        option.rect.setSize(content);
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
    }
    // The same as the hint, so that a tight layout is not told it may cut the label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // With text and icon removed the style draws just the bevel. The label is painted below,
        // where the symbol and the text share one ink.
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);

        const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const QSize label = labelSize();
        // Centres symbol, gap and text as one block: contents 120 wide with a label of 100 start
        // 10 in from the left. Dividing by 2.0 keeps half pixels.
        const double left = contents.left() + (contents.width() - label.width()) / 2.0;
        const double middle = contents.top() + contents.height() / 2.0;
        // Chooses only between enabled and disabled, so the ink does not change when the window
        // loses the focus.
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = symbolSide();
        paintSettingsSymbol(p, m_symbol, QRectF(left, middle - side / 2, side, side), ink);
        p.setPen(ink);
        p.setFont(font());
        const double textLeft = left + side + kSpacing;
        // QRect::right() is left plus width minus 1, so the 1 is added back to reach the true
        // edge. The text rectangle takes all the room that remains after the symbol.
        p.drawText(QRectF(textLeft, contents.top(), contents.right() + 1 - textLeft, contents.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr int kSpacing = 6;

    // The symbol as a 10.5-pixel font would draw it.
    static double symbolSide() { return settingsSymbolSide(10.5); }

    // Used for both the size hint and the centring in paintEvent(), so the two must keep counting
    // the same parts. A symbol of 12 and a text of 90 make 12 + 6 + 90 = 108 wide; the height is
    // the taller of the two.
    QSize labelSize() const
    {
        const QFontMetrics metrics(font());
        const int side = int(symbolSide());
        return {side + kSpacing + metrics.horizontalAdvance(text()), std::max(side, metrics.height())};
    }

    QString m_symbol;
};

// A dialog of the pane like any other: the pane or its window going closes it as
// cancelled, and neither is freed while its loop runs.
bool aboutAskTourReset(QWidget* pane)
{
    const dialog_loops::Modal<QMessageBox> box(new QMessageBox(
        QMessageBox::Information, QStringLiteral("Show the welcome tour again?"), QString(), QMessageBox::NoButton, pane));
    box->setText(QStringLiteral("Show the welcome tour again?"));
    box->setInformativeText(QStringLiteral(
        "Re-runs the first-launch walkthrough. Your connected sources, folvin history, rhythm, and other settings stay "
        "exactly as they are — only the \"already seen the tour\" flag is cleared."));
    // The pointer is kept because the answer is recognised by the button itself, not by its role
    // or text.
    QPushButton* show = box->addButton(QStringLiteral("Show tour"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(show);
    // The exec() result comes first: when it is false the box is not asked at all. A true result
    // alone is not enough, as the buttons are custom ones and only clickedButton() tells Show tour
    // from Cancel.
    return dialog_loops::exec(box.get()) && box->clickedButton() == show;
}

} // namespace

// Builds the widgets, then connects the signals, then fills the board. The health monitor, drift
// store and network monitor are read again on later refreshes and copies, so they must outlive the
// pane. Either token store may be null.
AboutSettingsView::AboutSettingsView(Dependencies deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("aboutPane"));
    QVBoxLayout* column = settings_ui::scaffoldPane(this, QStringLiteral("About"), QString(), 16);
    // The scaffold returns only the layout. The widget it lies on is needed as the parent of
    // everything added below.
    QWidget* content = column->parentWidget();

    auto* name = new QVBoxLayout;
    name->setSpacing(4);
    name->addWidget(new TextLine(QStringLiteral("Velled"), Fonts::system(13, Fonts::Weight::Semibold), Tone::primary(1.0), content));
    auto* version = new TextLine(QStringLiteral("Version ") + aboutVersionString(m_deps.shortVersion, m_deps.buildNumber),
                                 Fonts::system(11.5), Tone::primary(0.55), content);
    version->setObjectName(QStringLiteral("versionLine"));
    name->addWidget(version);
    column->addLayout(name);
    column->addWidget(settings_ui::divider(0.5, 0, content));

    auto* tour = new QVBoxLayout;
    tour->setSpacing(8);
    tour->addWidget(new TextLine(QStringLiteral("Take the tour again"), Fonts::system(13, Fonts::Weight::Medium), Tone::primary(1.0), content));
    auto* tourText = new TextLine(
        QStringLiteral("Re-runs the first-launch onboarding so you can re-do the connect-your-sources walkthrough. Your "
                       "existing connections, folvin history, and settings are kept — only the \"have you seen the "
                       "tour\" flag is cleared."),
        Fonts::system(11.5), Tone::primary(0.55), content);
    tourText->setMaxLines(100);
    tour->addWidget(tourText);
    m_reset = settings_ui::smallBorderedButton(QStringLiteral("Reset onboarding…"), content);
    m_reset->setObjectName(QStringLiteral("resetOnboarding"));
    m_reset->setFont(Fonts::system(12.5));
    connect(m_reset, &QAbstractButton::clicked, this, &AboutSettingsView::confirmTourReset);
    // Aligned: a fixed-size item would cap the column's width, and its wrapped text would
    // be measured at the button's width and take room from the health board.
    tour->addWidget(m_reset, 0, Qt::AlignLeft);
    column->addLayout(tour);
    column->addWidget(settings_ui::divider(0.5, 0, content));

    auto* diagnostics = new QVBoxLayout;
    diagnostics->setSpacing(10);
    diagnostics->addWidget(new TextLine(QStringLiteral("Diagnostics"), Fonts::system(13, Fonts::Weight::Medium), Tone::primary(1.0), content));
    // The rows get a widget and layout of their own, so refresh() can empty that layout without
    // touching the rest of the column.
    m_board = new QWidget(content);
    m_board->setObjectName(QStringLiteral("healthBoard"));
    auto* boardLayout = new QVBoxLayout(m_board);
    boardLayout->setContentsMargins(0, 0, 0, 0);
    boardLayout->setSpacing(6);
    diagnostics->addWidget(m_board);
    auto* note = new TextLine(QStringLiteral("Copy a plain-text snapshot to paste into a bug report or feedback. Nothing "
                                             "leaves Velled unless you paste it somewhere yourself."),
                              Fonts::system(11), Tone::primary(0.5), content);
    note->setMaxLines(100);
    note->setContentsMargins(0, 2, 0, 0);
    diagnostics->addWidget(note);
    m_copy = new SymbolTextButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy diagnostics"), content);
    m_copy->setObjectName(QStringLiteral("copyDiagnostics"));
    connect(m_copy, &QAbstractButton::clicked, this, &AboutSettingsView::copyDiagnostics);
    diagnostics->addWidget(m_copy, 0, Qt::AlignLeft);
    column->addLayout(diagnostics);

    // One handler serves every source, since refresh() reads everything again and drops calls that
    // change nothing visible. With this pane as the context object, the connections end when it is
    // destroyed.
    auto redraw = [this] { refresh(); };
    connect(&m_deps.health, &PersistenceHealthMonitor::failureCountsChanged, this, redraw);
    connect(&m_deps.drift, &SchemaDriftStore::entriesChanged, this, redraw);
    connect(&m_deps.network, &NetworkMonitor::isOnlineChanged, this, redraw);
    // Without a store there is nothing to listen to; facts() then reports the source as not
    // connected.
    if (m_deps.notionTokens) {
        connect(m_deps.notionTokens, &NotionTokenStore::tokenChanged, this, redraw);
        connect(m_deps.notionTokens, &NotionTokenStore::workspaceNameChanged, this, redraw);
    }
    if (m_deps.trelloTokens) {
        connect(m_deps.trelloTokens, &TrelloTokenStore::tokenChanged, this, redraw);
        connect(m_deps.trelloTokens, &TrelloTokenStore::handleChanged, this, redraw);
    }
    // The board has no rows before this call. It must come after m_board has been given its
    // layout, which refresh() uses unchecked.
    refresh();
}

// Keeps no cache, so each call sees the present state. A null token store counts as not connected
// and supplies no name, which leads to the "Not connected" text.
AboutFacts AboutSettingsView::facts() const
{
    AboutFacts facts;
    facts.versionString = aboutVersionString(m_deps.shortVersion, m_deps.buildNumber);
    facts.systemVersion = m_deps.systemVersion;
    facts.online = m_deps.network.isOnline();
    facts.notionConnected = m_deps.notionTokens && m_deps.notionTokens->isConnected();
    facts.notionStatus =
        aboutNotionStatus(facts.notionConnected, m_deps.notionTokens ? m_deps.notionTokens->workspaceName() : std::nullopt);
    facts.trelloConnected = m_deps.trelloTokens && m_deps.trelloTokens->isConnected();
    facts.trelloStatus =
        aboutTrelloStatus(facts.trelloConnected, m_deps.trelloTokens ? m_deps.trelloTokens->handle() : std::nullopt);
    facts.drift = m_deps.drift.entries();
    facts.failureCounts = m_deps.health.failureCounts();
    return facts;
}

void AboutSettingsView::refresh()
{
    const QList<AboutHealthRow> rows = aboutHealthRows(facts());
    // Many signals leave the rows as they were: one drift entry replaced by another still reads "1
    // issue". Nothing is rebuilt then, though a copied snapshot would name the new entry.
    if (rows == m_shownRows)
        return;
    m_shownRows = rows;
    // The cast relies on the constructor having given the board a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_board->layout());
    // takeAt() hands over the item and returns null once the layout is empty, which ends the loop.
    // The item does not own its widget, so each is freed separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // The widget goes on a later turn of the event loop. Until then the old lines are still
        // children of the board, beside the new ones.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const AboutHealthRow& row : rows) {
        auto* line = new QWidget(m_board);
        line->setObjectName(QStringLiteral("healthRow"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(new SymbolIcon(SymbolIcon::Symbol::dot, QSizeF(7, 7),
                                    aboutTone(row.tone), line));
        auto* label = new TextLine(row.label, Fonts::system(12), Tone::primary(0.65), line);
        // Each row has its own layout, so only a common fixed label width lines the values up in a
        // column.
        label->setFixedWidth(110);
        h->addWidget(label);
        auto* value = new TextLine(row.value, Fonts::system(12), Tone::primary(0.85), line);
        value->setObjectName(QStringLiteral("healthValue"));
        h->addWidget(value);
        // Takes up the spare width, so label and value stay together at the left.
        h->addStretch(1);
        layout->addWidget(line);
    }
}

void AboutSettingsView::setDidCopy(bool copied)
{
    m_didCopy = copied;
    // The cast holds because the constructor puts a SymbolTextButton into m_copy; a button of
    // another class there would break it.
    auto* button = static_cast<SymbolTextButton*>(m_copy);
    button->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    button->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy diagnostics"));
}

// Reads the facts at the moment of the click, then shows the confirmation, which a timer on the
// injected clock takes back after kCopiedFor.
void AboutSettingsView::copyDiagnostics()
{
    QGuiApplication::clipboard()->setText(aboutDiagnosticsSnapshot(facts()));
    setDidCopy(true);
    // Each copy has its own reset; none cancels an earlier one.
    m_copyResets.push_back(m_deps.clock.after(kCopiedFor, this, [this] { setDidCopy(false); }));
}

// Asks through the injected function when there is one, otherwise with the message box. The order
// is ask, copy the callback, close the window, reset.
void AboutSettingsView::confirmTourReset()
{
    // A box gone with the pane, or ended by a quit, answers nothing.
    const bool show = m_deps.confirmTourReset ? m_deps.confirmTourReset() : aboutAskTourReset(this);
    // Also the way out when the pane went while the box was open, so no member may be touched
    // between the answer and this return.
    if (!show)
        return;
    // The window goes first; this pane goes with it on the next turn.
    std::function<void()> reset = m_deps.resetOnboarding;
    // From here on only the local copy of the reset callback is used, so the last step does not
    // depend on the pane or its m_deps still being there.
    if (m_deps.closeSettingsWindow)
        m_deps.closeSettingsWindow();
    // Both callbacks are optional, and calling an empty std::function throws, hence the test
    // before each.
    if (reset)
        reset();
}

} // namespace velled
