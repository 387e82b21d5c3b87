/*
 * Lists the reading modes as choice rows and, in folder mode, adds an editor for the picked
 * folders. The mode config holds all the state: clicks and folder edits write to it, and its two
 * change signals rebuild the whole content from it. Adding a folder runs a chooser, turns the pick
 * into a path relative to the vault and saves the longer list; a pick outside the vault is dropped
 * with a message. The default chooser is a Qt file dialog, which a caller can replace through the
 * services.
 */
#include "setup/ObsidianModePicker.h"

#include "core/WriteFeedbackStore.h"
#include "picker/PickerWidgets.h"
#include "platform/DialogLoops.h"
#include "setup/ChoiceRow.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/StrayClickGuard.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace velled {

namespace {

using Mode = ObsidianModeConfig::Mode;

struct ModeText {
    Mode mode;
    const char* title;
    const char* description;
};

// The rows appear in this order, and a mode without an entry here gets no row.
constexpr ModeText kModes[] = {
    {Mode::dailyNote, "Today's daily note only", "Tasks from today's daily note. Tight and predictable."},
    {Mode::recencyCrawl, "Recent notes (last 20 days)",
     "Tasks from any note edited in the last 20 days. Best when you spread work across project files."},
    {Mode::folderMode, "Specific folders only",
     "Tasks from folders you pick, edited in the last 20 days. Best when work lives in a fixed set of project "
     "folders."},
};

// Gives nullopt both when the dialog is cancelled and when it closes with nothing selected, so
// addFolder() has one case to handle.
std::optional<QString> chooseFolderInVault(QWidget* parent, const QString& start)
{
    dialog_loops::Modal<QFileDialog> dialog(makeFolderInVaultDialog(parent, start));
    if (!dialog.accepted() || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
}

// A plain button: the symbol, and the text 4 after it, both in the text colour at `opacity`.
PlainButton* symbolButton(SymbolIcon::Symbol symbol, double side, double opacity, const QString& text, QWidget* parent)
{
    auto* button = new PlainButton(parent);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* mark = new SymbolIcon(symbol, QSizeF(side, side), Tone::primary(opacity), button);
    mark->setObjectName(QStringLiteral("buttonMark"));
    row->addWidget(mark);
    // The remove button passes no text and shows the mark alone.
    if (!text.isEmpty()) {
        auto* title = new TextBlock(text, Fonts::system(12), Tone::primary(opacity), button);
        title->setObjectName(QStringLiteral("buttonText"));
        row->addWidget(title);
    }
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

QFileDialog* makeFolderInVaultDialog(QWidget* parent, const QString& start)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Pick a folder inside your vault"), start);
    dialog->setFileMode(QFileDialog::Directory);
    // The dialog must be Qt's own, since the code below rearranges its widget layout, which a
    // native dialog wouldn't show. ReadOnly keeps the user from creating, renaming or deleting
    // folders while picking.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Pick"));
    // The message goes on a row of its own above the browser: as the label of the folder
    // list it would squeeze the current path out of sight.
    auto* message = new QLabel(QStringLiteral("Velled reads `- [ ]` tasks from `.md` files in this folder (recursively)."),
                               dialog);
    message->setObjectName(QStringLiteral("folderMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        struct Placed {
            QLayoutItem* item;
            int row, column, rowSpan, columnSpan;
        };
        // QGridLayout can't insert a row, so all items are taken out and put back one row lower:
        // an item at row 0 spanning two rows ends up at row 1, still spanning two.
        QList<Placed> placed;
        while (grid->count() > 0) {
            Placed p{};
            // The position has to be read before takeAt(), because afterwards index 0 means the
            // next item.
            grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
            p.item = grid->takeAt(0);
            placed << p;
        }
        for (const Placed& p : placed)
            grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
        // Added last, when the columns are filled again, so that columnCount() spans the message
        // across the full width.
        grid->addWidget(message, 0, 0, 1, grid->columnCount());
    }
    return dialog;
}

// Gives the picked folder relative to the vault, an empty string for the vault itself, and nullopt
// for anything outside. For the vault "/notes", "/notes/work/a" becomes "work/a". cleanPath()
// first removes trailing slashes and resolves "..", so "/notes/../other" counts as outside.
std::optional<QString> folderInsideVault(const QString& vault, const QString& picked)
{
    const QString v = QDir::cleanPath(vault);
    const QString p = QDir::cleanPath(picked);
    if (p == v)
        return QString();
    // The slash is part of the prefix so that a sibling such as "/notes-old" doesn't pass for a
    // folder in "/notes".
    if (!p.startsWith(v + QLatin1Char('/')))
        return std::nullopt;
    return p.mid(v.size() + 1);
}

ObsidianModePicker::ObsidianModePicker(Services services, bool compact, QWidget* parent)
    : RebuildingView(parent), m_services(std::move(services)), m_compact(compact)
{
    setObjectName(QStringLiteral("obsidianModePicker"));
    // Set before the first build, so addFolder() can call the chooser without testing it.
    if (!m_services.chooseFolder)
        m_services.chooseFolder = chooseFolderInVault;
    connect(&m_services.modeConfig, &ObsidianModeConfig::modeChanged, this, &ObsidianModePicker::rebuild);
    connect(&m_services.modeConfig, &ObsidianModeConfig::selectedFoldersChanged, this, &ObsidianModePicker::rebuild);
    rebuild();
}

// Builds everything afresh from the config, so the selected row and the folder list always show
// what is stored at that moment.
QWidget* ObsidianModePicker::build()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_compact ? 8 : 10);
    for (const ModeText& m : kModes) {
        auto* row = new ChoiceRow(QString::fromUtf8(m.title), QString::fromUtf8(m.description),
                                  m_services.modeConfig.mode() == m.mode, m_compact, box);
        // The rows are white cards whatever the desktop's appearance, in the settings too.
        row->setPalette(Palette::lightSurface());
        const Mode mode = m.mode;
        // A click only writes the mode; the radio marks move when modeChanged rebuilds the rows.
        connect(row, &QAbstractButton::clicked, this, [this, mode] { m_services.modeConfig.setMode(m_services.run, mode); });
        column->addWidget(row);
    }
    // Switching to another mode just hides the editor. Nothing here clears the folder list, so it
    // can show again on return.
    if (m_services.modeConfig.mode() == Mode::folderMode) {
        column->addSpacing(m_compact ? 4 : 10);
        column->addWidget(buildFolderEditor(box));
    }
    return box;
}

QWidget* ObsidianModePicker::buildFolderEditor(QWidget* parent)
{
    auto* editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("folderEditor"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new TextBlock(Fonts::sectionHeaderText(QStringLiteral("Pick folders")), Fonts::sectionHeaderFont(),
                                 Tone::ink(Fonts::kSectionHeaderOpacity), editor);
    column->addWidget(header);
    const QStringList& folders = m_services.modeConfig.selectedFolders();
    if (folders.isEmpty()) {
        QFont italic = Fonts::system(12);
        italic.setItalic(true);
        auto* hint = new TextBlock(QString(), italic, Tone::tertiaryText(), editor);
        hint->setTextWithCode(
            QStringLiteral("Pick one or more folders inside your vault. Velled reads all `.md` files in them, recursively."));
        hint->setObjectName(QStringLiteral("folderHint"));
        hint->setMaxWidth(440);
        column->addWidget(hint);
    }
    for (const QString& folder : folders) {
        auto* row = new Surface(editor);
        row->setFill(Tone::primary(0.05));
        row->setRadius(5);
        row->setObjectName(QStringLiteral("folderRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(8);
        auto* mark = new SymbolIcon(SymbolIcon::Symbol::folder, QSizeF(11, 11), Tone::primary(0.55), row);
        mark->setObjectName(QStringLiteral("folderMark"));
        layout->addWidget(mark);
        // An empty entry is the vault itself, as folderInsideVault() returns it, and needs a
        // readable label.
        auto* name = new TextBlock(folder.isEmpty() ? QStringLiteral("(vault root)") : folder, Fonts::system(12.5),
                                   Tone::ink(), row);
        name->setObjectName(QStringLiteral("folderName"));
        // Cutting the middle of a long path keeps both its top folder and its last folder
        // readable.
        name->setElide(Qt::ElideMiddle);
        layout->addWidget(name, 1);
        auto* remove = symbolButton(SymbolIcon::Symbol::minusCircle, 11, 0.4, QString(), row);
        remove->setObjectName(QStringLiteral("removeFolder"));
        stray_clicks::guard(remove);
        // Captures the folder by value, as the loop's reference doesn't outlive this build.
        connect(remove, &QAbstractButton::clicked, this, [this, folder] { removeFolder(folder); });
        layout->addWidget(remove);
        column->addWidget(row);
    }
    auto* add = symbolButton(SymbolIcon::Symbol::plus, 10, 0.75, QStringLiteral("Add folder…"), editor);
    add->setObjectName(QStringLiteral("addFolder"));
    connect(add, &QAbstractButton::clicked, this, &ObsidianModePicker::addFolder);
    column->addSpacing(2);
    column->addWidget(add, 0, Qt::AlignLeft);
    return editor;
}

// Without a vault path there is nothing to open or to measure the pick against, so the click does
// nothing.
void ObsidianModePicker::addFolder()
{
    const QString vault = m_services.vault.vaultPath();
    if (vault.isEmpty())
        return;
    // The chooser can run an event loop in which this picker is destroyed. The guarded pointer is
    // tested before any member is used again.
    QPointer<ObsidianModePicker> self(this);
    const std::optional<QString> picked = m_services.chooseFolder(this, vault);
    if (!self || !picked)
        return;
    const std::optional<QString> relative = folderInsideVault(vault, *picked);
    // Tests the optional and not the string: an empty string is a valid pick, the vault root.
    if (!relative) {
        if (m_services.feedback)
            m_services.feedback->post(QStringLiteral("Picked folder is outside your vault — skipped."));
        return;
    }
    // A folder listed already is saved again as it stands: the choice is this writer's too.
    QStringList folders = m_services.modeConfig.selectedFolders();
    if (!folders.contains(*relative))
        folders << *relative;
    m_services.modeConfig.setSelectedFolders(m_services.run, folders);
}

// `folder` refers to the copy held by the clicked button's handler, and saving can trigger a
// rebuild that replaces that button. Don't use it after setSelectedFolders().
void ObsidianModePicker::removeFolder(const QString& folder)
{
    QStringList folders = m_services.modeConfig.selectedFolders();
    folders.removeAll(folder);
    m_services.modeConfig.setSelectedFolders(m_services.run, folders);
}

} // namespace velled
