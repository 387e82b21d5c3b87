#include "settings/SettingsWindow.h"

#include "files/Log.h"
#include "platform/DialogLoops.h"
#include "platform/WindowRecall.h"
#include "settings/SettingsSymbols.h"
#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>

namespace velled {

namespace {

constexpr int kSettingsSidebarMin = 160;
constexpr int kSettingsSidebarIdeal = 180;
constexpr int kSettingsSidebarMax = 220;

// The top-level window: it tells its controller when it is about to close.
class SettingsTopLevel final : public QWidget {
public:
    explicit SettingsTopLevel(std::function<void()> willClose)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowMaximizeButtonHint)
        , m_willClose(std::move(willClose))
    {
        // Without a window manager there is no close button: Ctrl+W and Escape close it.
        auto* closeKey = new QShortcut(QKeySequence::Close, this);
        connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Only when nothing inside took the key (an open menu or a dialog keeps it).
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (event->isAccepted() && m_willClose)
            m_willClose();
    }

private:
    std::function<void()> m_willClose;
};

// The sidebar asks the layout for its ideal width; the window's spare width goes to the pane.
class SettingsSidebar final : public QListWidget {
public:
    using QListWidget::QListWidget;

    QSize sizeHint() const override { return {kSettingsSidebarIdeal, QListWidget::sizeHint().height()}; }
};

// Sidebar rows highlight whole, symbol included.
class SettingsSidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->showDecorationSelected = true;
    }
};

} // namespace

// --- SettingsView ------------------------------------------------------------------------

SettingsView::SettingsView(SettingsNavigation& navigation, SettingsPaneFactory makePane, QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_makePane(std::move(makePane))
{
    setObjectName(QStringLiteral("settingsView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new SettingsSidebar(this);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setMinimumWidth(kSettingsSidebarMin);
    m_sidebar->setMaximumWidth(kSettingsSidebarMax);
    m_sidebar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_sidebar->setFont(Fonts::system(13));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setSpacing(2);
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setItemDelegate(new SettingsSidebarDelegate(m_sidebar));
    // The rows' titles stand on the list's base, which a desktop may keep lighter than its
    // window; a switched-off row keeps the style's faint look.
    AppearanceWatch::keepColors(m_sidebar, [](const QPalette& under) -> AppearanceWatch::Colors {
        if (under.currentColorGroup() == QPalette::Disabled)
            return {};
        return {{QPalette::Text, Palette::readableTextOn(under.color(QPalette::Text), under.color(QPalette::Base), under)}};
    });
    for (SettingsSection section : sidebarSettingsSections()) {
        auto* item = new QListWidgetItem(settingsSymbolIcon(settingsSectionSymbol(section)), settingsSectionTitle(section),
                                         m_sidebar);
        item->setData(Qt::UserRole, int(section));
        // Rows fill the sidebar's width; their own must fit its narrowest, spacing included.
        item->setSizeHint(QSize(kSettingsSidebarMin - 2 * m_sidebar->spacing(), 28));
    }
    row->addWidget(m_sidebar, 0);
    row->setStretch(0, 0);

    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_detail, 1);

    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_navigation.setSelection(SettingsSection(m_sidebar->item(index)->data(Qt::UserRole).toInt()));
    });
    connect(&m_navigation, &SettingsNavigation::selectionChanged, this, &SettingsView::showSelection);
    showSelection();
}

void SettingsView::showSelection()
{
    const std::optional<SettingsSection> selection = m_navigation.selection();
    {
        const QSignalBlocker quiet(m_sidebar);
        if (selection) {
            const int row = int(sidebarSettingsSections().indexOf(*selection));
            m_sidebar->setCurrentRow(row);
        } else {
            m_sidebar->clearSelection();
            m_sidebar->setCurrentRow(-1);
        }
    }
    const SettingsSection section = selection.value_or(SettingsSection::sources);
    if (m_pane && section == m_shown)
        return;
    m_shown = section;
    // A fresh pane each time: the old one goes with its state, its dialogs closed as
    // cancelled first, and once no dialog loop runs.
    if (m_pane) {
        dialog_loops::closeDialogsOf(m_pane);
        m_pane->hide();
        dialog_loops::freeWhenNoLoop(m_pane);
    }
    m_pane = m_makePane ? m_makePane(section, m_detail) : nullptr;
    if (!m_pane)
        m_pane = new QWidget(m_detail);
    m_pane->setParent(m_detail);
    m_detail->layout()->addWidget(m_pane);
    m_pane->show();
}

// --- SettingsWindowController -----------------------------------------------------------

SettingsWindowController::SettingsWindowController(SettingsNavigation& navigation, SettingsPaneFactory makePane,
                                                   QObject* parent)
    : QObject(parent), m_navigation(navigation), m_makePane(std::move(makePane))
{
}

SettingsWindowController::~SettingsWindowController() { delete m_window.data(); }

SettingsView* SettingsWindowController::view() const
{
    return m_window ? m_window->findChild<SettingsView*>(QStringLiteral("settingsView")) : nullptr;
}

void SettingsWindowController::show()
{
    if (m_window) {
        window_recall::bringBack(m_window);
        return;
    }
    QPointer<SettingsWindowController> self(this);
    auto* window = new SettingsTopLevel([self] {
        // Released on the next turn, not while it closes: its dialogs close first, as
        // cancelled, and it goes once no dialog loop runs.
        QTimer::singleShot(0, self, [self] {
            if (!self || !self->m_window)
                return;
            QWidget* closing = self->m_window;
            self->m_window.clear();
            dialog_loops::closeDialogsOf(closing);
            dialog_loops::freeWhenNoLoop(closing);
        });
    });
    window->setObjectName(QStringLiteral("settingsWindow"));
    window->setWindowTitle(QStringLiteral("Velled Settings"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsView(m_navigation, m_makePane, window));
    window->setMinimumSize(kMinimumContentSize);
    window->resize(kContentSize);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    m_window = window;
    emit windowCreated(window);
    window_recall::bringBack(window);
    log::info(logSettings(), QStringLiteral("settings window opened"));
}

void SettingsWindowController::close()
{
    if (m_window)
        m_window->close();
}

} // namespace velled
