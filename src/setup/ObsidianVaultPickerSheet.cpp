/*
 * Runs the choosing of a vault as one fixed-size widget that shows a single page at a time. What
 * the page looks like follows from three members, m_screen, m_validation and m_knownVaults: the
 * handlers change them and then call rebuild(), which builds a new page and drops the old one. A
 * folder comes in from a click on a listed vault or from the folder dialog, passes through
 * m_services.validate, and handleValidation() either reports it through m_onPick or turns to a
 * page that explains the result. Folders offered on those result pages came out of a validation
 * already, so picking one reports it directly.
 */
#include "setup/ObsidianVaultPickerSheet.h"

#include "picker/PickerWidgets.h"
#include "platform/BrandLogoView.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>

namespace velled {

using ObsidianVaultDiscovery::KnownVault;
using ObsidianVaultDiscovery::ValidationResult;

QString vaultPickerDisplayPath(const QString& folder, const QString& home)
{
    // Neither home can serve as a prefix. With an empty home the test below would look for a
    // leading "/" and turn "/srv/notes" into "~/srv/notes"; with "/" the root folder itself would
    // show as "~".
    if (home.isEmpty() || home == QStringLiteral("/"))
        return folder;
    if (folder == home)
        return QStringLiteral("~");
    // The slash is part of the prefix tested but stays in the result: with home "/home/ann", 9
    // characters long, "/home/ann/Notes" gives "~" plus mid(9), which is "~/Notes".
    if (folder.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + folder.mid(home.size());
    return folder;
}

namespace {

QString displayPath(const QString& folder) { return vaultPickerDisplayPath(folder, QDir::homePath()); }

// Takes what follows the last slash, so "/home/ann/Notes" gives "Notes", while a path that ends in
// a slash gives an empty string.
QString lastComponent(const QString& folder) { return QFileInfo(folder).fileName(); }

// The sheet's strong text, and the marks and fills drawn from it at an opacity, in the ink
// of the appearance of the window the sheet is in.
Tone label(double opacity) { return Tone::ink(opacity); }

// A row's rounded background: the primary text colour at 0.03 with a 0.5 border at 0.1.
class RowBackground final : public PlainButton {
public:
    using PlainButton::PlainButton;

protected:
    // Replaces the button's own painting and draws only the background; the row's texts, badges
    // and marks are child widgets laid out on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        // Fill and border are both worked out from the palette at each paint, so a row follows a
        // change of appearance without being rebuilt.
        p.fillPath(path, Palette::groundWash(palette(), 0.03));
        wizard_paint::strokeInside(p, QRectF(rect()), 8, label(0.1).resolve(palette()), 0.5);
    }
};

// The footer's divider: the hairline of the sheet's appearance at half strength, read
// when it paints, so it shows on a dark desktop as on a light one.
class FooterDivider final : public QWidget {
public:
    explicit FooterDivider(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("footerDivider"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::withOpacity(Palette::panelHairline(Palette::appearanceOf(this)), 0.5));
    }
};

TagLabel* badge(const QString& text, const QColor& color, QWidget* parent)
{
    auto* tag = new TagLabel(text, Fonts::system(9.5, Fonts::Weight::Semibold), Qt::white, color, QMarginsF(5, 1.5, 5, 1.5),
                             100, parent);
    tag->setObjectName(QStringLiteral("badge"));
    return tag;
}

// The row's "this way on" at its trailing end.
SymbolIcon* rowChevron(QWidget* row)
{
    auto* mark = new SymbolIcon(SymbolIcon::Symbol::chevronRight, QSizeF(10, 10), Tone::primary(0.35), row);
    mark->setObjectName(QStringLiteral("chevron"));
    return mark;
}

QPushButton* borderedButton(const QString& text, bool small, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Return could then
    // press Cancel or a secondary button. The sheet decides itself what Return does, in
    // keyPressEvent().
    b->setAutoDefault(false);
    if (small)
        b->setFont(Fonts::system(11.5));
    return b;
}

TextBlock* text(const QString& s, const QFont& font, Tone tone, QWidget* parent)
{
    return new TextBlock(s, font, tone, parent);
}

} // namespace

QDialog* ObsidianVaultPickerSheet::inDialog(QWidget* parent, std::function<void(const QString&)> onPick,
                                           Services services)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("vaultPickerDialog"));
    dialog->setWindowTitle(QStringLiteral("Choose your Obsidian vault"));
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, so a caller that keeps the pointer needs a guarded
    // one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks below may run when the dialog is already going away: onPick is the caller's
    // code and can close or delete it. The guarded pointer turns null in that case and the second
    // close is skipped.
    QPointer<QDialog> guard(dialog);
    auto* sheet = new ObsidianVaultPickerSheet(
        [guard, onPick = std::move(onPick)](const QString& folder) {
            // With an empty onPick the choice is dropped, but the dialog still closes.
            if (onPick)
                onPick(folder);
            if (guard)
                guard->close();
        },
        [guard] {
            if (guard)
                guard->close();
        },
        std::move(services), dialog);
    // The sheet has to stay a direct child of the dialog, because sheetIn() looks no deeper than
    // that.
    layout->addWidget(sheet);
    return dialog;
}

ObsidianVaultPickerSheet* ObsidianVaultPickerSheet::sheetIn(QDialog* dialog)
{
    // A null dialog gives null, as does a dialog without such a sheet among its direct children.
    // The empty name matches a sheet of whatever object name.
    return dialog ? dialog->findChild<ObsidianVaultPickerSheet*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ObsidianVaultPickerSheet::ObsidianVaultPickerSheet(std::function<void(const QString&)> onPick,
                                                   std::function<void()> onCancel, Services services, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)), m_onCancel(std::move(onCancel)), m_services(std::move(services))
{
    // The services struct gives defaults to its other two functions but leaves this one empty, so
    // the real folder dialog is filled in here, before a button can ask for it.
    if (!m_services.chooseFolder)
        m_services.chooseFolder = [](QWidget* p) { return ObsidianVaultStore::chooseVaultFolder(p); };
    setObjectName(QStringLiteral("obsidianVaultPicker"));
    setFixedSize(460, 500);
    setAutoFillBackground(true);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    // Needs m_root, which receives the page. The known vaults are not read yet, so this first page
    // is the list in its empty form, replaced when the sheet is shown.
    rebuild();
}

void ObsidianVaultPickerSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes each time the sheet is shown again, hence the guard inside the call.
    // Reading the vaults here rather than in the constructor means a sheet that is made but not
    // shown doesn't query them.
    loadKnownVaultsOnce();
}

void ObsidianVaultPickerSheet::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press the main button of the current page. When the page has none, as with
    // the list of several vaults, the key goes on to the base class like other keys, which lets
    // Escape reach the dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_defaultButton &&
        m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ObsidianVaultPickerSheet::loadKnownVaultsOnce()
{
    if (m_hasLoaded)
        return;
    // Set before the lookup, so that a second call, even one made during it, does nothing. The
    // list is therefore a snapshot: a vault registered later doesn't appear in this sheet.
    m_hasLoaded = true;
    m_knownVaults = m_services.knownVaults();
    rebuild();
}

// The one place where a validation result decides what happens next, for listed and browsed
// folders alike. A valid result leaves the page and the stored state as they were; other results
// are kept and shown.
void ObsidianVaultPickerSheet::handleValidation(const ValidationResult& result)
{
    if (result.kind == ValidationResult::Kind::valid) {
        // A valid result without folders reports nothing. After the callback no member is touched,
        // since it may close the dialog the sheet lives in.
        if (m_onPick && !result.folders.isEmpty())
            m_onPick(result.folders.first());
        return;
    }
    // Stored before rebuild(), which reads the kind to choose between the two result pages and the
    // folders to fill them.
    m_validation = result;
    m_screen = Screen::validating;
    rebuild();
}

void ObsidianVaultPickerSheet::browseForFolder()
{
    // The sheet can be destroyed while the folder dialog is open, for example together with its
    // window. The guard has to be tested before m_services is used again.
    QPointer<ObsidianVaultPickerSheet> self(this);
    const std::optional<QString> folder = m_services.chooseFolder(this);
    // Cancelling the folder dialog leaves the current page in place, whether that is the list or a
    // result.
    if (!self || !folder)
        return;
    handleValidation(m_services.validate(*folder));
}

// Returns to the list with the vaults read earlier; they are not looked up again.
void ObsidianVaultPickerSheet::backToPicking()
{
    m_validation.reset();
    m_screen = Screen::picking;
    rebuild();
}

void ObsidianVaultPickerSheet::rebuild()
{
    // Deferred delete: rebuild may run from a click on a button of the old page.
    if (m_page) {
        // Hidden right away so that the old and the new page don't share the sheet until the
        // deletion takes effect.
        m_page->hide();
        m_page->deleteLater();
    }
    // The old page's button lives on until the deferred delete, so the guarded pointer would not
    // clear by itself in time. Left set, Return on a page without a main button could still press
    // the hidden one. The page builders below set it anew where they have one.
    m_defaultButton = nullptr;
    // Anything that is neither picking nor several vaults lands on the result page, which covers
    // both "one folder deeper" and "not a vault".
    if (m_screen == Screen::picking)
        m_page = buildListScreen();
    else if (m_validation && m_validation->kind == ValidationResult::Kind::multipleSubVaults)
        m_page = buildSeveralScreen();
    else
        m_page = buildResultScreen();
    m_root->addWidget(m_page);
    // A child added to a visible parent stays hidden until the layout gets round to it, so it is
    // shown here explicitly.
    m_page->show();
}

// Only the scroll area in the middle has a stretch, so a long list of vaults scrolls while the
// header and the footer buttons keep their place.
QWidget* ObsidianVaultPickerSheet::buildListScreen()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("vaultList"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 24, 0, 10);
    header->setSpacing(12);
    header->addWidget(new BrandLogoView(BrandLogo::obsidian, 48, page), 0, Qt::AlignHCenter);
    header->addWidget(text(QStringLiteral("Choose your Obsidian vault"), Fonts::system(18, Fonts::Weight::Semibold),
                           label(1), page),
                      0, Qt::AlignHCenter);
    auto* subtitle = text(m_knownVaults.isEmpty()
                              ? QStringLiteral("No vaults registered with Obsidian yet — pick one manually.")
                              : QStringLiteral("Velled sees these vaults on this computer."),
                          Fonts::system(12.5), Tone::secondaryText(), page);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setMaxWidth(360);
    subtitle->setAlignment(Qt::AlignHCenter);
    header->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addLayout(header);

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(24, 8, 24, 16);
    rowsLayout->setSpacing(8);
    if (m_knownVaults.isEmpty()) {
        auto* empty = text(QStringLiteral("Velled didn't find an Obsidian config on this computer.\nUse Browse to point at "
                                          "your vault directly."),
                           Fonts::system(12.5), Tone::tertiaryText(), rows);
        empty->setObjectName(QStringLiteral("emptyList"));
        empty->setAlignment(Qt::AlignHCenter);
        rowsLayout->addSpacing(28);
        rowsLayout->addWidget(empty, 0, Qt::AlignHCenter);
    }
    for (const KnownVault& vault : std::as_const(m_knownVaults))
        rowsLayout->addWidget(vaultRow(vault));
    // Takes up the spare height, so that a few rows stay at the top instead of spreading over the
    // area.
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);

    column->addWidget(new FooterDivider(page));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    auto* cancel = borderedButton(QStringLiteral("Cancel"), false, page);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    footer->addWidget(cancel);
    footer->addStretch(1);
    auto* browse = new InkPillButton(QStringLiteral("Browse for another folder…"), {}, page);
    browse->setObjectName(QStringLiteral("browse"));
    setSymbolIcon(browse, SymbolIcon::Symbol::folder, Tone::of(Qt::white), 11);
    connect(browse, &QAbstractButton::clicked, this, &ObsidianVaultPickerSheet::browseForFolder);
    footer->addWidget(browse);
    // Return opens the folder dialog on this page; it doesn't pick a vault from the list.
    m_defaultButton = browse;
    column->addLayout(footer);
    return page;
}

QWidget* ObsidianVaultPickerSheet::vaultRow(const KnownVault& vault)
{
    // Made without a parent: the layout the caller adds it to hands it to the scrolled widget,
    // which then owns it.
    auto* row = new RowBackground;
    row->setObjectName(QStringLiteral("vaultRow"));
    row->setProperty("vaultId", vault.id);
    // A disabled button emits no click, so a vault whose folder is gone is listed but can't be
    // chosen.
    row->setEnabled(vault.exists);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);
    auto* mark = new SymbolIcon(SymbolIcon::Symbol::trayFull, QSizeF(14, 14), Tone::primary(0.55), row);
    mark->setObjectName(QStringLiteral("vaultMark"));
    mark->setFixedWidth(18);
    layout->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    // For a missing vault this dimming and the row's opacity effect below multiply: 0.45 times
    // 0.55 leaves the name at about 0.25.
    auto* name = text(vault.name, Fonts::system(13.5, Fonts::Weight::Medium), label(vault.exists ? 1 : 0.45), row);
    name->setObjectName(QStringLiteral("vaultName"));
    nameRow->addWidget(name);
    // The three badges are independent of each other, so one row can carry several, such as "Open"
    // beside "iCloud".
    if (vault.isCurrentlyOpen)
        nameRow->addWidget(badge(QStringLiteral("Open"), Palette::successGreen(), row));
    if (vault.isInICloud)
        nameRow->addWidget(badge(QStringLiteral("iCloud"), Palette::withOpacity(QColor(0, 122, 255), 0.75), row));
    if (!vault.exists)
        nameRow->addWidget(badge(QStringLiteral("Missing"), Palette::withOpacity(QColor(255, 149, 0), 0.85), row));
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto* path = text(displayPath(vault.path.toLocalFile()), Fonts::system(11), label(0.5), row);
    // A long path loses its middle, which keeps both its start and the vault's own folder
    // readable.
    path->setElide(Qt::ElideMiddle);
    texts->addWidget(path);
    layout->addLayout(texts, 1);
    layout->addWidget(rowChevron(row));
    if (!vault.exists) {
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.55);
        row->setGraphicsEffect(dim);
    }
    // Copied for the click handler, which runs long after the reference to the vault has ended.
    // The folder is validated at the click, not when the list is built, so the answer reflects the
    // disk at that moment.
    const QString folder = vault.path.toLocalFile();
    connect(row, &QAbstractButton::clicked, this, [this, folder] { handleValidation(m_services.validate(folder)); });
    return row;
}

QWidget* ObsidianVaultPickerSheet::buildResultScreen()
{
    // Without a stored result the page falls back to "not a vault" with an empty path, so it can
    // be built in that state too.
    const ValidationResult result = m_validation.value_or(ValidationResult::notAVault(QString()));
    const bool deeper = result.kind == ValidationResult::Kind::subVault;
    // value(0) yields an empty string for an empty list, where first() would need at least one
    // entry.
    const QString folder = result.folders.value(0);

    auto* page = new QWidget(this);
    page->setObjectName(deeper ? QStringLiteral("oneFolderDeeper") : QStringLiteral("notAVault"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(36, 32, 36, 32);
    column->setSpacing(22);
    column->addStretch(1);
    column->addWidget(new BrandLogoView(BrandLogo::obsidian, 48, page), 0, Qt::AlignHCenter);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addStretch(1);
    const QColor accent = deeper ? Palette::successGreen() : Palette::withOpacity(QColor(255, 149, 0), 0.85);
    titleRow->addWidget(new SymbolIcon(SymbolIcon::Symbol::dot, QSizeF(9, 9), Tone::of(accent), page));
    auto* title = text(deeper ? QStringLiteral("The vault is one folder deeper")
                              : QStringLiteral("That doesn't look like a vault"),
                       Fonts::system(16, Fonts::Weight::Semibold), label(1), page);
    title->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    header->addLayout(titleRow);
    const QString message =
        deeper ? QStringLiteral("Velled found an Obsidian config inside this folder. Use:")
               : QStringLiteral("Velled expects a folder with an Obsidian config inside (a hidden `.obsidian` "
                                "folder).\n\nThe folder you picked — %1 — doesn't have one.")
                     .arg(displayPath(folder));
    auto* messageText = text(message, Fonts::system(13), Tone::secondaryText(), page);
    messageText->setObjectName(QStringLiteral("message"));
    messageText->setMaxWidth(380);
    messageText->setLineSpacing(2);
    messageText->setAlignment(Qt::AlignHCenter);
    header->addWidget(messageText, 0, Qt::AlignHCenter);
    if (deeper) {
        auto* chip = new Surface(page);
        chip->setObjectName(QStringLiteral("detailChip"));
        chip->setFill(label(0.05));
        chip->setRadius(6);
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(14, 6, 14, 6);
        auto* detail = text(displayPath(folder), Fonts::system(11.5, Fonts::Weight::Regular, Fonts::Design::Monospaced),
                            label(0.55), chip);
        detail->setObjectName(QStringLiteral("detail"));
        chipRow->addWidget(detail);
        header->addWidget(chip, 0, Qt::AlignHCenter);
    }
    column->addLayout(header);

    // The button names only the last folder: for "/home/ann/Docs/Notes" it reads Use "Notes",
    // while the chip above shows the whole path.
    auto* primary = new InkPillButton(deeper ? QStringLiteral("Use \"%1\"").arg(lastComponent(folder))
                                             : QStringLiteral("Try another folder"),
                                      {}, page);
    primary->setObjectName(QStringLiteral("primary"));
    m_defaultButton = primary;
    // The deeper folder was found by the validation itself and is reported without another check.
    // In the other case a new folder is asked for, and the answer goes through handleValidation()
    // again.
    if (deeper)
        connect(primary, &QAbstractButton::clicked, this, [this, folder] {
            if (m_onPick)
                m_onPick(folder);
        });
    else
        connect(primary, &QAbstractButton::clicked, this, &ObsidianVaultPickerSheet::browseForFolder);
    column->addWidget(primary, 0, Qt::AlignHCenter);

    auto* secondary = borderedButton(deeper ? QStringLiteral("Pick somewhere else") : QStringLiteral("Cancel"), true, page);
    secondary->setObjectName(QStringLiteral("secondary"));
    // Going back makes sense only where the user may decline a suggestion; after a failed check
    // this button ends the whole choice through m_onCancel.
    if (deeper)
        connect(secondary, &QPushButton::clicked, this, &ObsidianVaultPickerSheet::backToPicking);
    else
        connect(secondary, &QPushButton::clicked, this, [this] {
            if (m_onCancel)
                m_onCancel();
        });
    column->addWidget(secondary, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Sets no main button, since no one of the folders stands out for Return to take.
QWidget* ObsidianVaultPickerSheet::buildSeveralScreen()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("severalVaults"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(18);
    column->addWidget(new BrandLogoView(BrandLogo::obsidian, 48, page), 0, Qt::AlignHCenter);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(text(QStringLiteral("Multiple vaults found"), Fonts::system(16, Fonts::Weight::Semibold),
                           label(1), page),
                      0, Qt::AlignHCenter);
    auto* sub = text(QStringLiteral("That folder contains several Obsidian vaults. Pick one:"), Fonts::system(12.5),
                     Tone::secondaryText(), page);
    sub->setMaxWidth(380);
    sub->setAlignment(Qt::AlignHCenter);
    header->addWidget(sub, 0, Qt::AlignHCenter);
    column->addLayout(header);

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(24, 0, 24, 0);
    rowsLayout->setSpacing(8);
    // The conditional yields a temporary list that lives as long as the loop; without a stored
    // result it is empty and the page has no rows.
    for (const QString& folder : m_validation ? m_validation->folders : QStringList()) {
        auto* row = new RowBackground;
        row->setObjectName(QStringLiteral("folderRow"));
        row->setProperty("folder", folder);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->addWidget(text(lastComponent(folder), Fonts::system(13.5, Fonts::Weight::Medium), label(1), row));
        layout->addStretch(1);
        layout->addWidget(rowChevron(row));
        // Captures its own copy of the folder, because the list looped over is gone by the time of
        // a click.
        connect(row, &QAbstractButton::clicked, this, [this, folder] {
            if (m_onPick)
                m_onPick(folder);
        });
        rowsLayout->addWidget(row);
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    auto* back = borderedButton(QStringLiteral("Pick somewhere else"), true, page);
    back->setObjectName(QStringLiteral("secondary"));
    connect(back, &QPushButton::clicked, this, &ObsidianVaultPickerSheet::backToPicking);
    column->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

} // namespace velled
