#include "app/ReadableSurfaces.h"

#include "app/StatusMenuModel.h"
#include "pill/BulletTextEditor.h"
#include "pill/SubtasksFloatingView.h"
#include "pill/SubtasksPanelController.h"
#include "settings/DiagnosticsSection.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "support/AppShell.h"
#include "support/WaitUntil.h"
#include "ui/Animations.h"
#include "ui/PopoverHost.h"

#include <QLineEdit>

namespace velled::test {

namespace {

// Animations off for as long as it lives: faces, rows and windows stand in their final
// look, painted live rather than through a fading snapshot.
struct AnimationsOff {
    AnimationsOff()
        : was(Animations::enabled())
    {
        Animations::setEnabled(false);
    }
    ~AnimationsOff() { Animations::setEnabled(was); }
    AnimationsOff(const AnimationsOff&) = delete;
    AnimationsOff& operator=(const AnimationsOff&) = delete;
    bool was;
};

// The program launched with its animations off.
struct StillShell : AnimationsOff, AppShell {};

// The diagnostic report, opened from Settings.
ShownSurface diagnosticReport()
{
    auto shell = std::make_shared<StillShell>();
    shell->app().perform(StatusAction::openSettings);
    shell->app().settingsNavigation()->setSelection(SettingsSection::general);
    QWidget* settings = shell->app().settingsWindow() ? shell->app().settingsWindow()->window() : nullptr;
    auto* section = settings ? settings->findChild<DiagnosticsSection*>() : nullptr;
    if (!section)
        return {};
    section->openReport();
    if (!waitUntil([&] { return section->reportSheet() && section->reportSheet()->isVisible(); }))
        return {};
    return {shell, section->reportSheet()};
}

// The mark-done dialog with a note typed in it.
ShownSurface doneDialogWithANote()
{
    auto shell = std::make_shared<StillShell>();
    shell->store().start(QStringLiteral("Write the report"));
    shell->app().showDonePopover();
    QWidget* popover = shell->app().popover();
    auto* note = popover ? popover->findChild<BulletTextEditor*>() : nullptr;
    if (!note)
        return {};
    // As typed: the dialog keeps what its model holds.
    note->setText(QStringLiteral("\u2022 Went well"));
    emit note->textEdited(note->text());
    return {shell, popover};
}

// The subtasks panel with a new subtask typed into its field.
ShownSurface subtasksPanelTyping()
{
    auto shell = std::make_shared<StillShell>();
    shell->store().start(QStringLiteral("Write the report"));
    shell->store().addSubtask(QStringLiteral("Outline the sections"));
    SubtasksPanelController* panel = shell->app().subtasks();
    const auto settled = [&] {
        shell->clock.advance(SubtasksPanelController::kDebounce);
        return panel->hasContent();
    };
    if (!waitUntil(settled))
        return {};
    panel->orderFront();
    auto* view = panel->panel()->findChild<SubtasksFloatingView*>();
    if (!view)
        return {};
    view->startAdding();
    view->addField()->setText(QStringLiteral("Call the printer"));
    // The panel takes the column's new size once it has kept it for a moment.
    if (!waitUntil([&] {
            settled();
            return view->addField()->isVisible() && panel->panel()->height() >= view->sizeHint().height();
        }))
        return {};
    return {shell, panel->panel()};
}

} // namespace

ReadableSurface typingASubtask()
{
    return {QStringLiteral("Subtasks panel typing"), subtasksPanelTyping, false,
            {QStringLiteral("Outline the sections"), QStringLiteral("Call the printer")}, {}, {}};
}

const QList<ReadableSurface>& tableSurfaces()
{
    static const QList<ReadableSurface> surfaces = setupSurfaces() + floatingSurfaces();
    return surfaces;
}

const QList<ReadableSurface>& everySurface()
{
    static const QList<ReadableSurface> surfaces = tableSurfaces() + surfacesBesideTheTable();
    return surfaces;
}

QList<ReadableSurface> surfacesBesideTheTable()
{
    return {
        {QStringLiteral("Diagnostic report"), diagnosticReport, false,
         {QStringLiteral("Diagnostic Report"), QStringLiteral("Review what's in the report"),
          QStringLiteral("Velled")},
         {},
         {}},
        {QStringLiteral("Mark done dialog with a note"), doneDialogWithANote, false, {QStringLiteral("Went well")}, {},
         {}},
        typingASubtask(),
    };
}

} // namespace velled::test
