/*
 * Shows one of three layouts, picked in buildContent from the vault store alone: connected, folder
 * missing, or nothing chosen. The store's signals are wired straight to rebuild, so the picker and
 * the disconnect button only have to change the store and the right layout follows. Each layout is
 * built whole as a child of the pane, and its buttons lead back to openVaultPicker or
 * disconnectSource. The vault picker lives in a separate dialog that stays open past the click, so
 * its callback checks that the pane still exists.
 */
#include "settings/ObsidianSourceDetail.h"

#include "files/Defaults.h"
#include "onboarding/OnboardingServices.h"
#include "settings/SettingsScaffold.h"
#include "setup/ObsidianModePicker.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPainter>
#include <QPainterPath>

namespace velled {

namespace {

// The reading card: a faint rounded fill behind its column.
class ObsidianReadingCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // palette() is read on each paint rather than kept, so the wash follows a theme change at
        // the next repaint.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, Palette::groundWash(palette(), 0.04));
    }
};

QFont obsidianItalic(double size)
{
    QFont font = Fonts::system(size);
    font.setItalic(true);
    return font;
}

} // namespace

ObsidianSourceDetail::ObsidianSourceDetail(SourcesPaneServices& services, QWidget* parent)
    : SourceDetailPane(services, parent)
{
    setObjectName(QStringLiteral("obsidianDetail"));
    // With no wizard in this pane, no guard is needed before rebuilding. One store change may
    // raise more than one of these signals, so rebuild has to cope with being called several times
    // in a row.
    if (ObsidianVaultStore* vault = m_services.flows.vault) {
        connect(vault, &ObsidianVaultStore::vaultURLChanged, this, &ObsidianSourceDetail::rebuild);
        connect(vault, &ObsidianVaultStore::vaultNameChanged, this, &ObsidianSourceDetail::rebuild);
        connect(vault, &ObsidianVaultStore::vaultReplaced, this, &ObsidianSourceDetail::rebuild);
    }
    rebuild();
}

// Only a connected vault gives 1; a missing folder and no vault at all both give 0.
int ObsidianSourceDetail::contentState() const { return (m_services.flows.vault && m_services.flows.vault->isConnected()) ? 1 : 0; }

QWidget* ObsidianSourceDetail::buildContent()
{
    ObsidianVaultStore* vault = m_services.flows.vault;
    // Missing is asked only of a store that isn't connected, and a null store falls through both
    // tests to the empty layout.
    if (vault && vault->isConnected())
        return connectedState(this);
    if (vault && vault->isVaultMissing())
        return missingState(this);
    return emptyState(this);
}

// Called only with a connected vault, so flows.vault is used without a check, here and in the
// reading card.
QWidget* ObsidianSourceDetail::connectedState(QWidget* parent)
{
    QWidget* box = detail_ui::centredColumn(22, QMargins(36, 28, 36, 28), parent);
    box->setObjectName(QStringLiteral("obsidianConnected"));
    // The unchecked cast relies on centredColumn giving the box a QVBoxLayout; another layout type
    // there would make this and the two sibling layouts undefined behaviour.
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(new SourceLogoChipPair(BrandLogo::obsidian, 54, box), 0, Qt::AlignHCenter);
    const std::optional<QString> name = m_services.flows.vault->vaultName();
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    // "Connected to " and then the vault's name in medium weight, as one line.
    auto* line = new QWidget(box);
    line->setObjectName(QStringLiteral("vaultLine"));
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->setSpacing(8);
    lineRow->addWidget(new SymbolIcon(SymbolIcon::Symbol::dot, QSizeF(9, 9), Tone::of(Palette::successGreen()), line));
    auto* lineWords = new QHBoxLayout;
    // No spacing between the two labels, because the space that ends "Connected to " is already
    // the gap; the 8 set above separates only the dot from the words.
    lineWords->setSpacing(0);
    auto* lead = new TextLine(QStringLiteral("Connected to "), Fonts::system(14), Tone::primary(1.0), line);
    lead->setObjectName(QStringLiteral("statusText"));
    lineWords->addWidget(lead);
    auto* vaultName = new TextLine(name.value_or(QStringLiteral("vault")), Fonts::system(14, Fonts::Weight::Medium),
                                   Tone::primary(1.0), line);
    vaultName->setObjectName(QStringLiteral("vaultName"));
    lineWords->addWidget(vaultName);
    lineRow->addLayout(lineWords);
    words->addWidget(line, 0, Qt::AlignHCenter);
    auto* reads = detail_ui::centredText(QString(), Fonts::system(13), Tone::primary(0.6), 440, box);
    reads->setObjectName(QStringLiteral("readsText"));
    reads->setTextWithCode(QStringLiteral("Velled reads `- [ ]` tasks from your vault. Vell stamps a small marker on the line so "
                                          "Velled can find it again after sync-merges; the marker is removed when you mark it done."));
    words->addWidget(reads, 0, Qt::AlignHCenter);
    column->addLayout(words);

    // Without a mode store the card is left out and the rest of the layout is unchanged.
    if (m_services.obsidianMode) {
        auto* card = new ObsidianReadingCard(box);
        card->setObjectName(QStringLiteral("readingCard"));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(18, 12, 18, 12);
        cardColumn->setSpacing(8);
        cardColumn->addWidget(settings_ui::sectionHeader(QStringLiteral("Reading"), card));
        // The run is taken once, when the card is built, and goes to the picker with its services;
        // a rebuild makes a new picker with a new run. With no wizard services chooseFolder is
        // empty.
        ObsidianModePicker::Services pickerServices{.modeConfig = *m_services.obsidianMode,
                                                    .vault = *m_services.flows.vault,
                                                    .feedback = m_services.feedback,
                                                    .chooseFolder = m_services.wizard ? m_services.wizard->chooseFolderInVault
                                                                                      : nullptr,
                                                    .run = m_services.action(QStringLiteral("the reading card"))};
        cardColumn->addWidget(new ObsidianModePicker(pickerServices, true, card));
        column->addLayout(centredAtMost(card, 440));
    }

    auto* change = new InkPillButton(QStringLiteral("Change vault…"), {}, box);
    change->setObjectName(QStringLiteral("changeVault"));
    setSymbolIcon(change, SymbolIcon::Symbol::folder, Tone::of(Qt::white), 11);
    connect(change, &QAbstractButton::clicked, this, &ObsidianSourceDetail::openVaultPicker);
    setPrimary(change);
    column->addWidget(change, 0, Qt::AlignHCenter);
    auto* forget = new QVBoxLayout;
    forget->setSpacing(10);
    QAbstractButton* disconnectButton = detail_ui::disconnectButton(box);
    connect(disconnectButton, &QAbstractButton::clicked, this, &ObsidianSourceDetail::disconnectSource);
    forget->addWidget(disconnectButton, 0, Qt::AlignHCenter);
    auto* caption = detail_ui::centredText(QStringLiteral("Velled forgets the vault path. Your Markdown files are not changed."),
                                           obsidianItalic(11.5), Tone::primary(0.45),
                                           360, box);
    caption->setObjectName(QStringLiteral("disconnectCaption"));
    forget->addWidget(caption, 0, Qt::AlignHCenter);
    column->addLayout(forget);
    return box;
}

QWidget* ObsidianSourceDetail::missingState(QWidget* parent)
{
    QWidget* box = detail_ui::centredColumn(22, QMargins(36, 28, 36, 28), parent);
    box->setObjectName(QStringLiteral("obsidianMissing"));
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(new SourceLogoChipPair(BrandLogo::obsidian, 54, box), 0, Qt::AlignHCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    words->addWidget(detail_ui::statusLine(Palette::withOpacity(QColor(0xff, 0x95, 0x00), 0.85), 9,
                                           QStringLiteral("Vault not found"), Fonts::system(14, Fonts::Weight::Medium),
                                           Tone::ink(), box),
                     0, Qt::AlignHCenter);
    std::optional<QString> remembered;
    // The name is read from the saved defaults under the vault store's key, not asked of the
    // store. A saved "Notes" gives: Velled remembered "Notes" but the folder isn't where it used
    // to be. With no settings or no saved value, "your vault" stands in the quotes instead.
    if (m_services.settings)
        remembered = m_services.settings->defaults().stringValue(ObsidianVaultStore::vaultNameKey);
    auto* text = detail_ui::centredText(
        QStringLiteral("Velled remembered \"%1\" but the folder isn't where it used to be. Pick its new location or "
                       "disconnect to clear it.")
            .arg(remembered.value_or(QStringLiteral("your vault"))),
        Fonts::system(13), Tone::secondaryText(), 440, box);
    text->setObjectName(QStringLiteral("missingText"));
    words->addWidget(text, 0, Qt::AlignHCenter);
    column->addLayout(words);
    auto* repick = new InkPillButton(QStringLiteral("Re-pick vault…"), {}, box);
    repick->setObjectName(QStringLiteral("repickVault"));
    connect(repick, &QAbstractButton::clicked, this, &ObsidianSourceDetail::openVaultPicker);
    setPrimary(repick);
    column->addWidget(repick, 0, Qt::AlignHCenter);
    QAbstractButton* disconnectButton = detail_ui::disconnectButton(box);
    connect(disconnectButton, &QAbstractButton::clicked, this, &ObsidianSourceDetail::disconnectSource);
    column->addWidget(disconnectButton, 0, Qt::AlignHCenter);
    return box;
}

QWidget* ObsidianSourceDetail::emptyState(QWidget* parent)
{
    QWidget* box = detail_ui::centredColumn(22, QMargins(36, 28, 36, 28), parent);
    box->setObjectName(QStringLiteral("obsidianEmpty"));
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(new SourceLogoChipPair(BrandLogo::obsidian, 54, box), 0, Qt::AlignHCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    QFont title = Fonts::system(22, Fonts::Weight::Medium);
    // A negative absolute spacing draws the letters 0.35 pixels closer together than the font does
    // by itself.
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    words->addWidget(detail_ui::centredText(QStringLiteral("Connect your vault."), title, Tone::ink(), 440, box), 0,
                     Qt::AlignHCenter);
    auto* pick = detail_ui::centredText(QString(), Fonts::system(13), Tone::secondaryText(), 440, box);
    pick->setObjectName(QStringLiteral("readsText"));
    pick->setTextWithCode(QStringLiteral("Pick the folder that holds your Obsidian notes. Velled reads "
                                         "`- [ ]` tasks from today's daily note and shows them in the picker."));
    words->addWidget(pick, 0, Qt::AlignHCenter);
    column->addLayout(words);
    auto* choose = new InkPillButton(QStringLiteral("Choose vault…"), {}, box);
    choose->setObjectName(QStringLiteral("chooseVault"));
    connect(choose, &QAbstractButton::clicked, this, &ObsidianSourceDetail::openVaultPicker);
    setPrimary(choose);
    column->addWidget(choose, 0, Qt::AlignHCenter);
    column->addWidget(detail_ui::centredText(QStringLiteral("Velled stays local. Nothing is uploaded anywhere — your notes "
                                                            "never leave your computer."),
                                             obsidianItalic(11.5), Tone::tertiaryText(), 380, box),
                      0, Qt::AlignHCenter);
    return box;
}

void ObsidianSourceDetail::openVaultPicker()
{
    // m_dialog is a QPointer, so it turns null when the dialog is deleted and the next call builds
    // a new one. While it lives, a second click only raises it.
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    QPointer<ObsidianSourceDetail> self(this);
    // Taken when the sheet opens and copied into the callback, so the pick is made under this run
    // however long the sheet stays open.
    const SourceRun run = m_services.action(QStringLiteral("a vault picked"));
    ObsidianVaultPickerSheet::Services sheetServices;
    if (m_services.wizard) {
        // An unset knownVaults leaves the sheet's own starting value in place, whereas
        // chooseFolder is taken over even when empty.
        if (m_services.wizard->knownVaults)
            sheetServices.knownVaults = m_services.wizard->knownVaults;
        sheetServices.chooseFolder = m_services.wizard->chooseVaultFolder;
    }
    QDialog* dialog = ObsidianVaultPickerSheet::inDialog(
        this,
        [self, run](const QString& folder) {
            // If the pane is gone by the time a folder is chosen, self is null and the pick is
            // dropped instead of reaching through a dead pane.
            if (self && self->m_services.flows.vault)
                self->m_services.flows.vault->setVault(run, folder);
        },
        std::move(sheetServices));
    // Both pointers are set before the sheet is shown, so vaultPicker() and a repeated click
    // already find them.
    m_sheet = ObsidianVaultPickerSheet::sheetIn(dialog);
    m_dialog = dialog;
    // A set sheetShown takes the sheet and replaces opening the dialog here; otherwise open()
    // shows it window-modal and returns at once, with the result arriving through the callback.
    if (m_services.sheetShown)
        m_services.sheetShown(m_sheet);
    else
        dialog->open();
}

void ObsidianSourceDetail::disconnectSource()
{
    // The pane isn't rebuilt here; that comes from the store's signals.
    if (ObsidianVaultStore* vault = m_services.flows.vault)
        vault->disconnect(m_services.action(QStringLiteral("Disconnect")));
}

} // namespace velled
