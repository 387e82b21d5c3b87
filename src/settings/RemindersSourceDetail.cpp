/*
 * Shows the reminders source by the last known access status, which comes from a query and not
 * straight from the config. The first showing, changes to the folder or the off switch,
 * disconnecting and the folder chooser all go through refreshStatus; queryStatus stores the answer
 * in m_status and rebuilds if it changed, and buildContent picks the layout from that field. Both
 * coroutines may resume after the pane is gone, so past each co_await they reach it only through a
 * QPointer. While a wizard is open nothing here rebuilds the pane.
 */
#include "settings/RemindersSourceDetail.h"

#include "files/Log.h"
#include "onboarding/OnboardingServices.h"
#include "settings/SettingsScaffold.h"
#include "settings/SettingsSymbols.h"
#include "settings/SourceStatusTexts.h"
#include "setup/RemindersTimeWindowPicker.h"
#include "setup/SourceSetupComponents.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPointer>

namespace velled {

namespace {

QFont remindersItalic(double size)
{
    QFont font = Fonts::system(size);
    font.setItalic(true);
    return font;
}

} // namespace

RemindersSourceDetail::RemindersSourceDetail(SourcesPaneServices& services, QWidget* parent)
    : SourceDetailPane(services, parent)
{
    setObjectName(QStringLiteral("remindersDetail"));
    if (VdirRemindersConfig* config = m_services.flows.reminders) {
        // A change of lists alters only what the granted layout says, so it redraws from the
        // status at hand without a new query.
        connect(config, &VdirRemindersConfig::enabledListIdsChanged, this, [this] {
            if (!hasWizard())
                rebuild();
        });
        // Another folder, or the source switched on or off, by anyone (a put-back, a hand
        // edit): the folder's state is asked again. A wizard's own changes are asked once,
        // when it closes.
        const auto changed = [this] {
            if (!hasWizard())
                refreshStatus();
        };
        connect(config, &VdirRemindersConfig::folderChanged, this, changed);
        connect(config, &VdirRemindersConfig::isUserDisabledChanged, this, changed);
    }
    // The first layout comes from the starting value of m_status; the constructor asks for no
    // query and leaves that to showEvent.
    rebuild();
}

void RemindersSourceDetail::showEvent(QShowEvent* event)
{
    SourceDetailPane::showEvent(event);
    // Qt sends a show event each time the pane reappears; the flag limits this ask to the first.
    if (!m_askedOnShow) {
        m_askedOnShow = true;
        refreshStatus();
    }
}

// Only schedules the ask, so a caller shouldn't count on m_status being new when this returns.
void RemindersSourceDetail::refreshStatus() { m_ask.schedule(); }

QCoro::Task<void> RemindersSourceDetail::queryStatus()
{
    // With no source to ask, neither signal is sent and m_status keeps its value.
    if (!m_services.reminders)
        co_return;
    emit statusAsked();
    QPointer<RemindersSourceDetail> self(this);
    // Numbers this query so that a later one can outdate it. If queries 1 and 2 are both waiting,
    // m_queries is 2: the answer to 1 is dropped, whichever comes first, and the answer to 2 is
    // kept.
    const quint64 generation = ++m_queries;
    QCoro::Task<SourceAuthorizationStatus> query = m_services.reminders->authorizationStatus();
    const SourceAuthorizationStatus status = co_await std::move(query);
    // The answer to the last query asked decides.
    if (!self || generation != self->m_queries)
        co_return;
    // Compared before m_status is overwritten. An unchanged answer leaves the present widgets
    // alone, and during a wizard the new status is stored but not drawn.
    const bool changed = status != self->m_status;
    self->m_status = status;
    if (changed && !self->hasWizard())
        self->rebuild();
    // Sent after any rebuild and for an unchanged answer too, but not for an outdated one.
    emit self->statusRefreshed();
}

void RemindersSourceDetail::startSetup() { startWizard(makeRemindersFlow(m_services.flows)); }

void RemindersSourceDetail::disconnectSource()
{
    if (VdirRemindersConfig* config = m_services.flows.reminders) {
        const SourceRun action = m_services.action(QStringLiteral("Disconnect"));
        // Emptying the list isn't enough to turn the source off, since the granted layout words an
        // empty choice as all lists; that is left to the disabled flag. The flag is set only if
        // the first write reports success, so a failed one doesn't leave the source off with its
        // lists still chosen. Both writes share one run.
        if (config->setEnabledListIds(action, {}))
            config->setIsUserDisabled(action, true);
    }
    refreshStatus();
}

void RemindersSourceDetail::openFolder()
{
    if (m_services.revealFolder && m_services.flows.reminders)
        m_services.revealFolder(m_services.flows.reminders->folder());
}

// A QCoro task starts at once and runs on after the returned object is dropped. Nothing awaits it,
// so failures have to be caught inside askForAnotherFolder.
void RemindersSourceDetail::chooseAnotherFolder() { askForAnotherFolder(); }

QCoro::Task<void> RemindersSourceDetail::askForAnotherFolder()
{
    RemindersPermission* access = m_services.wizard ? m_services.wizard->remindersAccess : nullptr;
    if (!access)
        co_return;
    QPointer<RemindersSourceDetail> self(this);
    // Copied before the wait because m_services is reached through the pane, which may be
    // destroyed while the chooser is open.
    const std::function<void()> authChanged = m_services.wizard->remindersAuthChanged;
    bool changed = false;
    try {
        QCoro::Task<bool> choose = access->chooseAnotherFolder(window(), m_services.action(QStringLiteral("another folder")));
        changed = co_await std::move(choose);
    } catch (const std::exception& e) {
        // changed is still false here, so a failure is logged and then handled as if no other
        // folder had been chosen.
        log::error(logReminders(), QStringLiteral("choosing another folder failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // Called from the copy, so a changed folder is reported even when the pane has gone.
    if (changed && authChanged)
        authChanged();
    if (self)
        self->refreshStatus();
}

// Shared by the granted and the needed layouts, so the folder can be replaced whether or not the
// present one is accessible.
QAbstractButton* RemindersSourceDetail::anotherFolderButton(QWidget* parent)
{
    QAbstractButton* another = settings_ui::smallBorderedButton(QStringLiteral("Choose another folder…"), parent);
    another->setObjectName(QStringLiteral("anotherFolder"));
    connect(another, &QAbstractButton::clicked, this, &RemindersSourceDetail::chooseAnotherFolder);
    return another;
}

QWidget* RemindersSourceDetail::buildContent()
{
    // With no default label a compiler can warn about a status that isn't listed; at run time such
    // a value falls to the allow layout, like notConfigured and notDetermined.
    switch (m_status) {
    case SourceAuthorizationStatus::authorized:
        return grantedContent(this);
    case SourceAuthorizationStatus::denied:
    case SourceAuthorizationStatus::restricted:
        return neededContent(this);
    case SourceAuthorizationStatus::notConfigured:
    case SourceAuthorizationStatus::notDetermined:
        break;
    }
    return allowContent(this);
}

QWidget* RemindersSourceDetail::allowContent(QWidget* parent)
{
    QWidget* box = detail_ui::centredColumn(22, QMargins(36, 28, 36, 28), parent);
    box->setObjectName(QStringLiteral("remindersAllow"));
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(new SourceLogoChipPair(BrandLogo::reminders, 54, box), 0, Qt::AlignHCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    QFont title = Fonts::system(22, Fonts::Weight::Medium);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    words->addWidget(detail_ui::centredText(QStringLiteral("Allow Reminders access."), title, Tone::ink(), 420, box), 0,
                     Qt::AlignHCenter);
    words->addWidget(detail_ui::centredText(QStringLiteral("Velled reads your reminder lists so you can vell them. They'll "
                                                           "show up in the picker grouped by list."),
                                            Fonts::system(13), Tone::secondaryText(), 420, box),
                     0, Qt::AlignHCenter);
    column->addLayout(words);
    auto* allow = new InkPillButton(QStringLiteral("Allow Reminders access"), {}, box);
    allow->setObjectName(QStringLiteral("allowReminders"));
    connect(allow, &QAbstractButton::clicked, this, &RemindersSourceDetail::startSetup);
    setPrimary(allow);
    column->addWidget(allow, 0, Qt::AlignHCenter);
    column->addWidget(detail_ui::centredText(QStringLiteral("Velled will ask for the folder that holds your reminder lists."),
                                             remindersItalic(11.5), Tone::tertiaryText(), 360, box),
                      0, Qt::AlignHCenter);
    return box;
}

QWidget* RemindersSourceDetail::grantedContent(QWidget* parent)
{
    QWidget* box = detail_ui::centredColumn(22, QMargins(36, 28, 36, 28), parent);
    box->setObjectName(QStringLiteral("remindersGranted"));
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(new SourceLogoChipPair(BrandLogo::reminders, 54, box), 0, Qt::AlignHCenter);
    // Zero is worded as all lists: 0 gives "from all your lists", while 3 gives "from your
    // selected lists". The same number goes to the summary on the list button. Without a config it
    // is 0 too.
    const qsizetype lists = m_services.flows.reminders ? m_services.flows.reminders->enabledListIds().size() : 0;
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    words->addWidget(detail_ui::statusLine(Palette::successGreen(), 9, QStringLiteral("Reminders folder connected"),
                                           Fonts::system(14, Fonts::Weight::Medium), Tone::primary(1), box),
                     0, Qt::AlignHCenter);
    auto* description = detail_ui::centredText(
        lists == 0 ? QStringLiteral("Velled reads incomplete reminders from all your lists. They appear in the picker "
                                    "grouped by list name.")
                   : QStringLiteral("Velled reads incomplete reminders from your selected lists. They appear in the "
                                    "picker grouped by list name."),
        Fonts::system(13), Tone::primary(0.6), 420, box);
    description->setObjectName(QStringLiteral("grantedText"));
    words->addWidget(description, 0, Qt::AlignHCenter);
    words->addSpacing(4);
    words->addWidget(anotherFolderButton(box), 0, Qt::AlignHCenter);
    column->addLayout(words);
    auto* listButton = new InkPillButton(source_texts::remindersListSummary(lists), {}, box);
    listButton->setObjectName(QStringLiteral("editLists"));
    // "list.bullet" at 11, semibold, in the label's white.
    listButton->setIcon(settingsSymbolIcon(QStringLiteral("list.bullet"), QColor(Qt::white), 1.3));
    listButton->setIconSize(QSize(int(settingsSymbolSide(11)), int(settingsSymbolSide(11))));
    connect(listButton, &QAbstractButton::clicked, this, &RemindersSourceDetail::startSetup);
    setPrimary(listButton);
    column->addWidget(listButton, 0, Qt::AlignHCenter);

    if (VdirRemindersConfig* config = m_services.flows.reminders) {
        // A plain holder for the header and the picker; within this block the name hides
        // QWidget::window().
        auto* window = new QWidget(box);
        auto* windowColumn = new QVBoxLayout(window);
        windowColumn->setContentsMargins(0, 0, 0, 0);
        windowColumn->setSpacing(10);
        windowColumn->addWidget(settings_ui::sectionHeader(QStringLiteral("Time window"), window), 0, Qt::AlignHCenter);
        windowColumn->addWidget(
            new RemindersTimeWindowPicker(*config, true, window, m_services.action(QStringLiteral("the time window"))));
        column->addLayout(centredAtMost(window, 460));
    }

    QAbstractButton* disconnectButton = detail_ui::disconnectButton(box);
    connect(disconnectButton, &QAbstractButton::clicked, this, &RemindersSourceDetail::disconnectSource);
    column->addWidget(disconnectButton, 0, Qt::AlignHCenter);
    column->addWidget(detail_ui::centredText(QStringLiteral("Velled forgets your reminder lists. Your reminder files are "
                                                            "not changed."),
                                             remindersItalic(11.5), Tone::primary(0.45), 360, box),
                      0, Qt::AlignHCenter);
    return box;
}

// Serves both denied and restricted. The main button only reveals the folder, as its permissions
// have to be changed outside this pane; choosing another folder is the other way out and leads to
// a new query.
QWidget* RemindersSourceDetail::neededContent(QWidget* parent)
{
    QWidget* box = detail_ui::centredColumn(22, QMargins(36, 28, 36, 28), parent);
    box->setObjectName(QStringLiteral("remindersNeeded"));
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(new SourceLogoChipPair(BrandLogo::reminders, 54, box), 0, Qt::AlignHCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    words->addWidget(detail_ui::statusLine(Palette::withOpacity(QColor(0xff, 0x95, 0x00), 0.85), 9,
                                           QStringLiteral("Permission needed"), Fonts::system(14, Fonts::Weight::Medium),
                                           Tone::ink(), box),
                     0, Qt::AlignHCenter);
    words->addWidget(detail_ui::centredText(QStringLiteral("The reminders folder can't be read or written. Velled can't "
                                                           "show your reminders until its permissions allow it."),
                                            Fonts::system(13), Tone::secondaryText(), 440, box),
                     0, Qt::AlignHCenter);
    column->addLayout(words);
    auto* open = new InkPillButton(QStringLiteral("Open Folder…"), {}, box);
    open->setObjectName(QStringLiteral("openFolder"));
    connect(open, &QAbstractButton::clicked, this, &RemindersSourceDetail::openFolder);
    setPrimary(open);
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addWidget(anotherFolderButton(box), 0, Qt::AlignHCenter);
    return box;
}

} // namespace velled
