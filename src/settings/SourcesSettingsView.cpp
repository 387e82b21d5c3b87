/*
 * Shows a column of source cards, of which at most one is expanded into a detail pane.
 * SourcesModel gathers the change signals of many stores into one changed() signal, and the view
 * answers it by rereading everything in refresh(). The reminders status differs: it comes from an
 * asynchronous query, is cached in the model and is announced through the same signal. A click on
 * a header goes to toggle(), which takes down the open body before it builds the next. The small
 * painted widgets share EasedValue, which animates the card fill and the chevron.
 */
#include "settings/SourcesSettingsView.h"

#include "picker/PickerWidgets.h"
#include "platform/BrandLogoView.h"
#include "settings/NotionSourceDetail.h"
#include "settings/ObsidianSourceDetail.h"
#include "settings/RemindersSourceDetail.h"
#include "settings/SettingsButtons.h"
#include "settings/SettingsScaffold.h"
#include "settings/SourceStatusTexts.h"
#include "settings/TrelloSourceDetail.h"
#include "sources/SourceSettings.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velled {

// --- SourcesModel -----------------------------------------------------------------------

QString SourcesModel::cardName(Card card)
{
    // Without a default label a compiler can warn when a card is added. The empty result below is
    // reached only by a value outside the enum.
    switch (card) {
    case Card::notion:
        return QStringLiteral("Notion");
    case Card::trello:
        return QStringLiteral("Trello");
    case Card::reminders:
        return QStringLiteral("Reminders");
    case Card::obsidian:
        return QStringLiteral("Obsidian");
    }
    return {};
}

// Each store pointer is tested before it is used, so the model also works with some services
// absent. The connections have the model as their context and end with it.
SourcesModel::SourcesModel(SourcesPaneServices& services, QObject* parent) : QObject(parent), m_services(services)
{
    const SettingsFlowStores& s = m_services.flows;
    auto notify = [this] { emit changed(); };
    if (s.notionTokens) {
        connect(s.notionTokens, &NotionTokenStore::tokenChanged, this, notify);
        connect(s.notionTokens, &NotionTokenStore::workspaceNameChanged, this, notify);
    }
    if (s.notionConnect)
        connect(s.notionConnect, &NotionConnectFlow::lastErrorChanged, this, notify);
    if (s.notionDatabases)
        connect(s.notionDatabases, &NotionTodoSources::configsChanged, this, notify);
    if (m_services.notionPages)
        connect(m_services.notionPages, &NotionPagesSources::configsChanged, this, notify);
    if (s.trelloTokens) {
        connect(s.trelloTokens, &TrelloTokenStore::tokenChanged, this, notify);
        connect(s.trelloTokens, &TrelloTokenStore::handleChanged, this, notify);
    }
    if (s.trelloBoards)
        connect(s.trelloBoards, &TrelloBoardSources::configsChanged, this, notify);
    if (s.reminders) {
        // The picked lists change only the wording, which statusLine() reads afresh, so no new
        // query is needed.
        connect(s.reminders, &VdirRemindersConfig::enabledListIdsChanged, this, notify);
        // Switching the source off or on, or another folder, changes what the query answers.
        connect(s.reminders, &VdirRemindersConfig::isUserDisabledChanged, this, &SourcesModel::refreshRemindersStatus);
        connect(s.reminders, &VdirRemindersConfig::folderChanged, this, &SourcesModel::refreshRemindersStatus);
    }
    // This is the source that answers the query, while s.reminders above is its configuration.
    // Each is tested on its own.
    if (m_services.reminders)
        connect(m_services.reminders, &VdirRemindersSource::authChanged, this, &SourcesModel::refreshRemindersStatus);
    if (s.vault) {
        connect(s.vault, &ObsidianVaultStore::vaultURLChanged, this, notify);
        connect(s.vault, &ObsidianVaultStore::vaultNameChanged, this, notify);
        connect(s.vault, &ObsidianVaultStore::vaultReplaced, this, notify);
    }
    if (m_services.obsidianMode) {
        connect(m_services.obsidianMode, &ObsidianModeConfig::modeChanged, this, notify);
        connect(m_services.obsidianMode, &ObsidianModeConfig::selectedFoldersChanged, this, notify);
    }
}

bool SourcesModel::isConnected(Card card) const
{
    const SettingsFlowStores& s = m_services.flows;
    switch (card) {
    case Card::notion:
        return s.notionTokens && s.notionTokens->isConnected();
    case Card::trello:
        return s.trelloTokens && s.trelloTokens->isConnected();
    case Card::reminders:
        // The source answers only asynchronously, so this is the last answer stored by
        // queryReminders() and can lag behind until the next one arrives.
        return m_remindersStatus == SourceAuthorizationStatus::authorized;
    case Card::obsidian:
        return s.vault && s.vault->isConnected();
    }
    return false;
}

QString SourcesModel::statusLine(Card card) const
{
    const SettingsFlowStores& s = m_services.flows;
    switch (card) {
    case Card::notion:
        // An absent store counts as zero items and no name. With a connected token store alone,
        // the line therefore says that no databases or pages are picked yet.
        return source_texts::notionStatusLine(isConnected(card), s.notionDatabases ? s.notionDatabases->configs().size() : 0,
                                              m_services.notionPages ? m_services.notionPages->configs().size() : 0,
                                              s.notionTokens ? s.notionTokens->workspaceName() : std::nullopt);
    case Card::trello:
        return source_texts::trelloStatusLine(isConnected(card), s.trelloBoards ? s.trelloBoards->configs().size() : 0,
                                              s.trelloTokens ? s.trelloTokens->handle() : std::nullopt);
    case Card::reminders:
        return source_texts::remindersStatusLine(m_remindersStatus, s.reminders ? s.reminders->enabledListIds().size() : 0);
    case Card::obsidian: {
        // Without a mode store the line falls back to the daily note wording, and the folder count
        // of 0 goes unused.
        const ObsidianModeConfig* mode = m_services.obsidianMode;
        return source_texts::obsidianStatusLine(
            isConnected(card), s.vault && s.vault->isVaultMissing(), s.vault ? s.vault->vaultName() : std::nullopt,
            mode ? mode->mode() : ObsidianModeConfig::Mode::dailyNote, mode ? mode->selectedFolders().size() : 0);
    }
    }
    return {};
}

std::optional<QString> SourcesModel::connectError() const
{
    // The Notion sign-in is the only one that feeds the banner. An empty result hides it in
    // refresh().
    return m_services.flows.notionConnect ? m_services.flows.notionConnect->lastError() : std::nullopt;
}

void SourcesModel::refreshRemindersStatus() { m_askReminders.schedule(); }

// Runs up to the co_await, then resumes once the source has answered. Without a source it ends
// early, leaving the status as it was and emitting nothing.
QCoro::Task<void> SourcesModel::queryReminders()
{
    if (!m_services.reminders)
        co_return;
    // The model can be destroyed while the query is pending, so after the co_await its members are
    // reached only through this guarded pointer.
    QPointer<SourcesModel> self(this);
    // Each query takes the next number. If queries 4 and 5 overlap, the counter stands at 5, so
    // the answer to 4 is dropped whether it comes before or after the answer to 5.
    const quint64 generation = ++m_remindersQueries;
    QCoro::Task<SourceAuthorizationStatus> query = m_services.reminders->authorizationStatus();
    const SourceAuthorizationStatus status = co_await std::move(query);
    // An answer to a query asked before a later one is out of date.
    if (!self || generation != self->m_remindersQueries)
        co_return;
    self->m_remindersStatus = status;
    // Emitted even when the status is the same as before. It goes first, so that directly
    // connected listeners of the second signal find the view's texts already up to date.
    emit self->changed();
    emit self->remindersStatusRefreshed();
}

// --- the view ---------------------------------------------------------------------------

namespace {

constexpr int kCardToggleMs = 220;
constexpr int kChevronMs = 180;

// A number a painted part of a card draws with, easing to each new target and
// repainting its owner as it goes.
class EasedValue {
public:
    // The animation is also a child of the owner widget. An EasedValue that is a member of that
    // widget is destroyed before the base class deletes its children, and deleting the animation
    // takes it off that list, so it is not freed twice.
    EasedValue(QWidget* owner, double value, int ms) : m_owner(owner), m_value(value), m_animation(new QVariantAnimation(owner))
    {
        m_animation->setDuration(ms);
        m_animation->setEasingCurve(Animations::easeInEaseOut());
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
            m_value = v.toDouble();
            m_owner->update();
        });
    }
    // The animation reaches back into this value: it goes first.
    ~EasedValue() { delete m_animation; }
    // The connected lambda holds this object's address and the destructor deletes the animation. A
    // copy would share that animation, delete it a second time and never receive its values.
    EasedValue(const EasedValue&) = delete;
    EasedValue& operator=(const EasedValue&) = delete;

    double value() const { return m_value; }
    void setTarget(double target)
    {
        // During a run the new target is compared with the end value, not with the passing one. A
        // chevron at -40 on its way to 0 that is told to open again compares 0 with 0 and turns on
        // undisturbed.
        const bool running = m_animation->state() == QAbstractAnimation::Running;
        if (target == (running ? m_animation->endValue().toDouble() : m_value))
            return;
        m_animation->stop();
        // With animations off or the owner not visible, the value jumps to the target, since there
        // is no movement to show.
        if (!Animations::enabled() || !m_owner->isVisible()) {
            m_value = target;
            m_owner->update();
            return;
        }
        // Starts from the value now drawn, so a card closed halfway through opening, at 0.4 say,
        // fades back from 0.4 without a jump. The run still takes its full duration.
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(target);
        m_animation->start();
    }

private:
    QWidget* m_owner;
    double m_value;
    QVariantAnimation* m_animation;
};

// A card's frame: a faint fill while open and a hairline inside its edge.
class SourcesCardFrame final : public QWidget {
public:
    explicit SourcesCardFrame(QWidget* parent) : QWidget(parent) {}
    void setOpen(bool open) { m_fill.setTarget(open ? 1.0 : 0.0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Palette::primaryLabel(palette());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        // The eased value scales the strength of the wash: halfway through it is 0.03 * 0.5 =
        // 0.015. A closed card skips the fill and draws only its edge.
        if (m_fill.value() > 0)
            p.fillPath(shape, Palette::groundWash(palette(), 0.03 * m_fill.value()));
        wizard_paint::strokeInside(p, QRectF(rect()), 9, Palette::withOpacity(primary, 0.12), 0.5);
    }

private:
    // The QWidget base is already constructed when this initializer runs, so the animation can
    // take the frame as its parent.
    EasedValue m_fill{this, 0, kCardToggleMs};
};

// The header's chevron: pointing right while the card is closed, down while it is
// open, turning between the two.
class CardChevron final : public QWidget {
public:
    explicit CardChevron(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("chevron"));
        setFixedSize(11 + 4, 11);
    }
    double angle() const { return m_angle.value(); }
    // The path below is drawn pointing down, which makes 0 the open state. A negative angle turns
    // counterclockwise, so -90 points right.
    void setOpen(bool open) { m_angle.setTarget(open ? 0.0 : -90.0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // 4 of space before an 11 square.
        const QRectF square(4, 0, 11, 11);
        // Moves the origin to the square's centre at (9.5, 5.5), turns, and moves back. Without
        // the two shifts the chevron would swing around the widget's corner.
        p.translate(square.center());
        p.rotate(m_angle.value());
        p.translate(-square.center());
        p.setPen(QPen(Tone::primary(0.45).resolve(palette()), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The insets leave a box 6.6 wide and 5.5 high. The arms start at y = 2.75 + 1.375 = 4.125
        // and meet at (9.5, 7.15).
        const QRectF r = square.adjusted(11 * 0.2, 11 * 0.25, -11 * 0.2, -11 * 0.25);
        QPainterPath path;
        path.moveTo(r.left(), r.top() + r.height() * 0.25);
        path.lineTo(r.center().x(), r.bottom() - r.height() * 0.2);
        path.lineTo(r.right(), r.top() + r.height() * 0.25);
        p.drawPath(path);
    }

private:
    // Starts in the closed position, so the first refresh() finds the target already reached and
    // nothing turns.
    EasedValue m_angle{this, -90, kChevronMs};
};

// The connect-error banner's orange wash.
class SourcesBannerFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same orange as the warning triangle in the banner, so the two need to change
        // together.
        const QColor orange(0xff, 0x95, 0x00);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(shape, Palette::withOpacity(orange, 0.1));
        wizard_paint::strokeInside(p, QRectF(rect()), 7, Palette::withOpacity(orange, 0.3), 0.5);
    }
};

BrandLogo sourcesLogo(SourcesModel::Card card)
{
    switch (card) {
    case SourcesModel::Card::notion:
        return BrandLogo::notion;
    case SourcesModel::Card::trello:
        return BrandLogo::trello;
    case SourcesModel::Card::reminders:
        return BrandLogo::reminders;
    case SourcesModel::Card::obsidian:
        return BrandLogo::obsidian;
    }
    return BrandLogo::velled;
}

// These keys go into object names such as "card-notion" and "header-notion", by which header()
// finds its button. They are kept apart from cardName(), whose text is shown to the user.
QString sourcesCardKey(SourcesModel::Card card)
{
    switch (card) {
    case SourcesModel::Card::notion:
        return QStringLiteral("notion");
    case SourcesModel::Card::trello:
        return QStringLiteral("trello");
    case SourcesModel::Card::reminders:
        return QStringLiteral("reminders");
    case SourcesModel::Card::obsidian:
        return QStringLiteral("obsidian");
    }
    return {};
}

} // namespace

SourcesSettingsView::SourcesSettingsView(SourcesPaneServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_model(new SourcesModel(services, this))
{
    setObjectName(QStringLiteral("sourcesPane"));
    // The cards' status lines follow the settings file too, hand edits included.
    if (m_services.settings)
        m_services.settings->watchFileFor(this);
    QVBoxLayout* column = settings_ui::scaffoldPane(this, QStringLiteral("Sources"),
        QStringLiteral("Connect Notion, Trello, a reminders folder, or an Obsidian vault. Tap a card to manage what Velled sees."), 14);
    QWidget* content = column->parentWidget();
    content->setObjectName(QStringLiteral("sourcesContent"));

    m_banner = new SourcesBannerFrame(content);
    m_banner->setObjectName(QStringLiteral("connectErrorBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(10);
    bannerRow->addWidget(new SymbolIcon(SymbolIcon::Symbol::warningTriangle, QSizeF(13, 13),
                                        Tone::of(QColor(0xff, 0x95, 0x00)), m_banner),
                         0, Qt::AlignTop);
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(4);
    bannerText->addWidget(new TextLine(QStringLiteral("Last connect attempt failed"),
                                       Fonts::system(12.5, Fonts::Weight::Medium), Tone::primary(1.0), m_banner));
    auto* errorText = new TextLine(QString(), Fonts::system(11.5), Tone::primary(0.7), m_banner);
    errorText->setObjectName(QStringLiteral("connectErrorText"));
    // A limit this high lets a long error message run over many lines.
    errorText->setMaxLines(1000);
    bannerText->addWidget(errorText);
    bannerRow->addLayout(bannerText, 1);
    column->addWidget(m_banner);

    // Frames are appended in the order cards() gives and later fetched as m_cards[int(card)], so
    // that order has to match the enum's values.
    for (Card card : SourcesModel::cards()) {
        auto* frame = new SourcesCardFrame(content);
        frame->setObjectName(QStringLiteral("card-") + sourcesCardKey(card));
        auto* cardColumn = new QVBoxLayout(frame);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->setSpacing(0);

        auto* header = new SettingsPlainButton(frame);
        header->setObjectName(QStringLiteral("header-") + sourcesCardKey(card));
        // The button gets no text of its own here, because its words are child widgets. Assistive
        // tools therefore need the name set separately.
        header->setAccessibleName(SourcesModel::cardName(card));
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        row->addWidget(new BrandLogoView(sourcesLogo(card), 28, header));
        auto* words = new QVBoxLayout;
        words->setSpacing(3);
        words->addWidget(new TextLine(SourcesModel::cardName(card), Fonts::system(14, Fonts::Weight::Semibold),
                                      Tone::primary(1.0), header));
        auto* status = new TextLine(QString(), Fonts::system(11.5), Tone::primary(0.6), header);
        // The names of the status line, dot, badge and chevron recur in each card. Lookups start
        // from one card's frame, so they need to be unique only within it.
        status->setObjectName(QStringLiteral("statusLine"));
        words->addWidget(status);
        row->addLayout(words, 1);
        auto* badgeDot = new SymbolIcon(SymbolIcon::Symbol::dot, QSizeF(6, 6), Tone::primary(0.25), header);
        badgeDot->setObjectName(QStringLiteral("badgeDot"));
        row->addWidget(badgeDot);
        auto* badge = new TextLine(QString(), Fonts::system(11), Tone::primary(0.65), header);
        badge->setObjectName(QStringLiteral("badge"));
        row->addWidget(badge);
        row->addWidget(new CardChevron(header));
        // The card is captured by value, as the loop variable is gone by the time of a click.
        connect(header, &QAbstractButton::clicked, this, [this, card] { toggle(card); });
        cardColumn->addWidget(header);
        column->addWidget(frame);
        m_cards << frame;
    }
    column->addStretch(1);

    connect(m_model, &SourcesModel::changed, this, &SourcesSettingsView::refresh);
    // Fills the texts that were created empty and settles whether the banner shows. The reminders
    // card works from the model's initial status until a query has answered.
    refresh();
}

QAbstractButton* SourcesSettingsView::header(Card card) const
{
    return m_cards[int(card)]->findChild<QAbstractButton*>(QStringLiteral("header-") + sourcesCardKey(card));
}

double SourcesSettingsView::chevronAngle(Card card) const
{
    // CardChevron declares no Q_OBJECT, so findChild cannot search for that type. It is found by
    // name as a plain QWidget and then cast.
    return static_cast<const CardChevron*>(cardFrame(card)->findChild<QWidget*>(QStringLiteral("chevron")))->angle();
}

void SourcesSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing asks for the reminders status here. Later queries come from toggle()
    // and from the signals the model listens to.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_model->refreshRemindersStatus();
    }
}

// Closes whatever is open, then opens the clicked card unless it was the open one. With Notion
// open, a click on Notion leaves all cards closed, while a click on Trello closes Notion and opens
// Trello.
void SourcesSettingsView::toggle(Card card)
{
    const QEasingCurve curve = Animations::easeInEaseOut();
    // Closing a card drops its pane at once, and with it a wizard running there; only a
    // fading picture of it folds away.
    if (m_body)
        m_body->close(kCardToggleMs, curve);
    // The old box folds away by itself from here on. Forgetting it keeps a quick second click from
    // closing it again.
    m_body.clear();
    m_detail.clear();
    // Has to come before m_expanded is reassigned, since it needs the card that was open until
    // now.
    if (m_expanded)
        static_cast<SourcesCardFrame*>(m_cards[int(*m_expanded)])->setOpen(false);
    // An empty optional is unequal to any card, so with nothing open this picks the clicked one.
    m_expanded = m_expanded == card ? std::nullopt : std::optional(card);
    if (m_expanded) {
        auto* frame = static_cast<SourcesCardFrame*>(m_cards[int(card)]);
        frame->setOpen(true);
        auto* body = new QWidget;
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(0);
        QWidget* divider = settings_ui::divider(0.4, 0, body);
        divider->setObjectName(QStringLiteral("cardDivider"));
        bodyColumn->addWidget(divider);
        auto* holder = new QWidget(body);
        auto* inset = new QVBoxLayout(holder);
        inset->setContentsMargins(14, 14, 14, 14);
        m_detail = makeDetail(card, holder);
        inset->addWidget(m_detail);
        bodyColumn->addWidget(holder);
        m_body = new RevealBox(body, frame);
        frame->layout()->addWidget(m_body);
        // The card is already on screen, and a child added to a visible parent is not shown at
        // once. The box is therefore made visible before open() starts its animation.
        m_body->show();
        m_body->open(kCardToggleMs, curve);
        // The pane fades in from the card's own fill.
        FadeOverlay::start(m_body, QPixmap(), QPoint(), settings_ui::openCardBackdrop(palette()), kCardToggleMs, curve);
        m_detail->setTransitionHost(m_body);
        // The handler keeps its own guarded pointer instead of reading m_body, which may by then
        // refer to another card's box or to none.
        QPointer<RevealBox> box = m_body;
        connect(m_detail, &SourceDetailPane::contentStateChanged, m_body, [box] {
            if (box)
                box->refit(kCardToggleMs, Animations::easeInEaseOut());
        });
        // Takes the keyboard focus from wherever the click left it into the new pane.
        m_detail->setFocus();
    }
    // Asked on closing as well as on opening. The refresh() that follows does not wait for the
    // answer, and a later changed() brings the view up to date.
    m_model->refreshRemindersStatus();
    refresh();
}

// The new pane belongs to the given parent. toggle() uses the result without a null test, so each
// card the view shows needs a pane here.
SourceDetailPane* SourcesSettingsView::makeDetail(Card card, QWidget* parent)
{
    switch (card) {
    case Card::notion:
        return new NotionSourceDetail(m_services, parent);
    case Card::trello:
        return new TrelloSourceDetail(m_services, parent);
    case Card::reminders:
        return new RemindersSourceDetail(m_services, parent);
    case Card::obsidian:
        return new ObsidianSourceDetail(m_services, parent);
    }
    return nullptr;
}

// Rereads the whole state and writes it to all the cards, so callers need not say what changed and
// repeated calls do no harm.
void SourcesSettingsView::refresh()
{
    // The banner follows the sign-in's error as it is now.
    const std::optional<QString> error = m_model->connectError();
    m_banner->setVisible(error.has_value());
    // value_or clears the old message when the error is gone, so the hidden banner keeps no stale
    // text.
    if (auto* text = m_banner->findChild<TextLine*>(QStringLiteral("connectErrorText")))
        text->setText(error.value_or(QString()));
    for (Card card : SourcesModel::cards()) {
        QWidget* frame = m_cards[int(card)];
        const bool connected = m_model->isConnected(card);
        auto* status = frame->findChild<TextLine*>(QStringLiteral("statusLine"));
        // Only the program's own line carries code; a line naming a vault or a workspace
        // shows that name as it is.
        if (const QString line = m_model->statusLine(card); line == source_texts::obsidianInvitation)
            status->setTextWithCode(line);
        else
            status->setText(line);
        frame->findChild<TextLine*>(QStringLiteral("badge"))
            ->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
        frame->findChild<SymbolIcon*>(QStringLiteral("badgeDot"))
            ->setTone(connected ? Tone::of(QColor(0x34, 0xc7, 0x59), 0.85) : Tone::primary(0.25));
        // With nothing open the comparison is false for each card, so the chevrons point right.
        // setTarget() ignores a target that has not changed, so a refresh during a turn does not
        // restart it.
        static_cast<CardChevron*>(frame->findChild<QWidget*>(QStringLiteral("chevron")))->setOpen(m_expanded == card);
    }
}

} // namespace velled
