#include "support/Qt6ctDesktop.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace velled::test {

namespace {

// A dark scheme in qt6ct's format: the colours of the 21 roles in Qt's order for each
// group. The inactive windows' text, ground, fields and buttons are dimmed, as desktops
// that dim them do (the window #222020, text white; inactive text #9c9a9a on #2e2c2c).
constexpr char kDarkScheme[] =
    "[ColorScheme]\n"
    "active_colors=#ffffffff, #ff333030, #ff4a4747, #ff3d3a3a, #ff151414, #ff555252, #ffffffff, #ffff5555, "
    "#ffffffff, #ff2b2929, #ff222020, #ff000000, #ff3d7ad6, #ffffffff, #ff6fa8ff, #ffb08cff, #ff222020, "
    "#ff000000, #ff2b2929, #ffffffff, #80ffffff\n"
    "disabled_colors=#ff807c7c, #ff333030, #ff4a4747, #ff3d3a3a, #ff151414, #ff555252, #ff807c7c, #ffff5555, "
    "#ff807c7c, #ff2b2929, #ff222020, #ff000000, #ff3d7ad6, #ffffffff, #ff6fa8ff, #ffb08cff, #ff222020, "
    "#ff000000, #ff2b2929, #ffffffff, #50ffffff\n"
    "inactive_colors=#ff9c9a9a, #ff3b3838, #ff4a4747, #ff3d3a3a, #ff151414, #ff555252, #ff9c9a9a, #ffff5555, "
    "#ff9c9a9a, #ff363434, #ff2e2c2c, #ff000000, #ff3d7ad6, #ffffffff, #ff6fa8ff, #ffb08cff, #ff2e2c2c, "
    "#ff000000, #ff363434, #ff9c9a9a, #80ffffff\n";

constexpr char kDarkSchemeFile[] = "dimmed-dark.conf";

// A low-contrast dark scheme, as people who work in the dark set one up: grey text
// (#8c8c8c) on a dark grey window (#222222), 4.73:1; inactive windows as active ones.
constexpr char kLowContrastScheme[] =
    "[ColorScheme]\n"
    "active_colors=#ff8c8c8c, #ff2c2c2c, #ff3a3a3a, #ff323232, #ff151515, #ff404040, #ff8c8c8c, #ffd0d0d0, "
    "#ff8c8c8c, #ff1c1c1c, #ff222222, #ff000000, #ff3a5f8f, #ffc8c8c8, #ff6f94c4, #ff9a7fc0, #ff222222, "
    "#ff000000, #ff1c1c1c, #ff8c8c8c, #808c8c8c\n"
    "disabled_colors=#ff555555, #ff2c2c2c, #ff3a3a3a, #ff323232, #ff151515, #ff404040, #ff555555, #ffd0d0d0, "
    "#ff555555, #ff1c1c1c, #ff222222, #ff000000, #ff3a5f8f, #ffc8c8c8, #ff6f94c4, #ff9a7fc0, #ff222222, "
    "#ff000000, #ff1c1c1c, #ff8c8c8c, #808c8c8c\n"
    "inactive_colors=#ff8c8c8c, #ff2c2c2c, #ff3a3a3a, #ff323232, #ff151515, #ff404040, #ff8c8c8c, #ffd0d0d0, "
    "#ff8c8c8c, #ff1c1c1c, #ff222222, #ff000000, #ff3a5f8f, #ffc8c8c8, #ff6f94c4, #ff9a7fc0, #ff222222, "
    "#ff000000, #ff1c1c1c, #ff8c8c8c, #808c8c8c\n";

// A coloured dark scheme: grey text (#a0a4ae) on navy (#1c2541), 6.05:1.
constexpr char kNavyScheme[] =
    "[ColorScheme]\n"
    "active_colors=#ffa0a4ae, #ff243052, #ff34426b, #ff2a375c, #ff10162a, #ff2e3a60, #ffa0a4ae, #ffffffff, "
    "#ffa0a4ae, #ff162036, #ff1c2541, #ff000000, #ff3d6bb3, #ffffffff, #ff7fa6e6, #ffa98fe0, #ff1c2541, "
    "#ff000000, #ff162036, #ffa0a4ae, #80a0a4ae\n"
    "disabled_colors=#ff5a6070, #ff243052, #ff34426b, #ff2a375c, #ff10162a, #ff2e3a60, #ff5a6070, #ffffffff, "
    "#ff5a6070, #ff162036, #ff1c2541, #ff000000, #ff3d6bb3, #ffffffff, #ff7fa6e6, #ffa98fe0, #ff1c2541, "
    "#ff000000, #ff162036, #ffa0a4ae, #80a0a4ae\n"
    "inactive_colors=#ffa0a4ae, #ff243052, #ff34426b, #ff2a375c, #ff10162a, #ff2e3a60, #ffa0a4ae, #ffffffff, "
    "#ffa0a4ae, #ff162036, #ff1c2541, #ff000000, #ff3d6bb3, #ffffffff, #ff7fa6e6, #ffa98fe0, #ff1c2541, "
    "#ff000000, #ff162036, #ffa0a4ae, #80a0a4ae\n";

// A near-black scheme with grey text (#7a7a7a on #0c0c0c), 4.56:1, and fields lighter than
// its window: the floating panels' dark surface and a toast's card are lighter than the
// window, so a text judged on the window instead of the ground it stands on falls short.
constexpr char kNearBlackScheme[] =
    "[ColorScheme]\n"
    "active_colors=#ff7a7a7a, #ff161616, #ff242424, #ff1c1c1c, #ff050505, #ff2a2a2a, #ff7a7a7a, #ffc0c0c0, "
    "#ff7a7a7a, #ff1a1a1a, #ff0c0c0c, #ff000000, #ff2f4f78, #ffc8c8c8, #ff5f84b4, #ff8a6fb0, #ff0c0c0c, "
    "#ff000000, #ff080808, #ff7a7a7a, #807a7a7a\n"
    "disabled_colors=#ff404040, #ff161616, #ff242424, #ff1c1c1c, #ff050505, #ff2a2a2a, #ff404040, #ffc0c0c0, "
    "#ff404040, #ff1a1a1a, #ff0c0c0c, #ff000000, #ff2f4f78, #ffc8c8c8, #ff5f84b4, #ff8a6fb0, #ff0c0c0c, "
    "#ff000000, #ff080808, #ff7a7a7a, #807a7a7a\n"
    "inactive_colors=#ff7a7a7a, #ff161616, #ff242424, #ff1c1c1c, #ff050505, #ff2a2a2a, #ff7a7a7a, #ffc0c0c0, "
    "#ff7a7a7a, #ff1a1a1a, #ff0c0c0c, #ff000000, #ff2f4f78, #ffc8c8c8, #ff5f84b4, #ff8a6fb0, #ff0c0c0c, "
    "#ff000000, #ff080808, #ff7a7a7a, #807a7a7a\n";

// The schemes written here, with the files they go in.
struct OwnScheme {
    Qt6ctLook look;
    const char* file;
    const char* text;
};

constexpr OwnScheme kOwnSchemes[] = {
    {Qt6ctLook::darkScheme, kDarkSchemeFile, kDarkScheme},
    {Qt6ctLook::lowContrastScheme, "low-contrast-dark.conf", kLowContrastScheme},
    {Qt6ctLook::navyScheme, "navy.conf", kNavyScheme},
    {Qt6ctLook::nearBlackScheme, "near-black.conf", kNearBlackScheme},
};

const OwnScheme* ownScheme(Qt6ctLook look)
{
    for (const OwnScheme& scheme : kOwnSchemes)
        if (scheme.look == look)
            return &scheme;
    return nullptr;
}

struct Qt6ct {
    // The folder the theme watches: the config folder's at the process's start.
    QString folder;
    QPointer<QObject> theme;
    QPointer<QTimer> settle;
};

Qt6ct& qt6ct()
{
    static Qt6ct state;
    return state;
}

// The scheme file qt6ct ships, where it is installed.
QString shippedScheme(const char* name)
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("qt6ct/colors/%1.conf").arg(QLatin1String(name)));
}

QString schemeFile(Qt6ctLook look)
{
    if (const OwnScheme* own = ownScheme(look))
        return qt6ct().folder.isEmpty() ? QString() : qt6ct().folder + QStringLiteral("/colors/") + QLatin1String(own->file);
    switch (look) {
    case Qt6ctLook::darkScheme:
    case Qt6ctLook::lowContrastScheme:
    case Qt6ctLook::navyScheme:
    case Qt6ctLook::nearBlackScheme:
        return {};
    case Qt6ctLook::lightScheme:
        return shippedScheme("airy");
    case Qt6ctLook::midGreyScheme:
        return shippedScheme("dusk");
    case Qt6ctLook::fusion:
    case Qt6ctLook::adwaitaDark:
        return {};
    }
    return {};
}

QByteArray schemeText(Qt6ctLook look)
{
    if (const OwnScheme* own = ownScheme(look))
        return own->text;
    QFile file(schemeFile(look));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// qt6ct.conf as qt6ct's settings window saves the look.
QByteArray settingsFor(Qt6ctLook look)
{
    QByteArray text = "[Appearance]\nstyle=" + styleOf(look).toUtf8() + '\n';
    if (isStyleLook(look))
        return text + "custom_palette=false\n";
    return text + "custom_palette=true\ncolor_scheme_path=" + QFile::encodeName(schemeFile(look)) + '\n';
}

// Counts the ThemeChanges the theme sends every widget once it has applied its settings.
struct ThemeChanges : QWidget {
    bool event(QEvent* event) override
    {
        seen += event->type() == QEvent::ThemeChange ? 1 : 0;
        return QWidget::event(event);
    }
    int seen = 0;
};

} // namespace

const char* lookName(Qt6ctLook look)
{
    switch (look) {
    case Qt6ctLook::darkScheme:
        return "DarkScheme";
    case Qt6ctLook::lowContrastScheme:
        return "LowContrastScheme";
    case Qt6ctLook::navyScheme:
        return "NavyScheme";
    case Qt6ctLook::nearBlackScheme:
        return "NearBlackScheme";
    case Qt6ctLook::lightScheme:
        return "LightScheme";
    case Qt6ctLook::midGreyScheme:
        return "MidGreyScheme";
    case Qt6ctLook::fusion:
        return "Fusion";
    case Qt6ctLook::adwaitaDark:
        return "AdwaitaDark";
    }
    return "";
}

bool isStyleLook(Qt6ctLook look)
{
    return look == Qt6ctLook::fusion || look == Qt6ctLook::adwaitaDark;
}

QString styleOf(Qt6ctLook look)
{
    return look == Qt6ctLook::adwaitaDark ? QStringLiteral("Adwaita-Dark") : QStringLiteral("Fusion");
}

QPalette schemePalette(Qt6ctLook look)
{
    QPalette palette;
    for (const QByteArray& line : schemeText(look).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals).trimmed();
        const QPalette::ColorGroup group = key == "active_colors" ? QPalette::Active
            : key == "inactive_colors"                            ? QPalette::Inactive
            : key == "disabled_colors"                            ? QPalette::Disabled
                                                                  : QPalette::NColorGroups;
        if (equals < 0 || group == QPalette::NColorGroups)
            continue;
        const QList<QByteArray> colours = line.mid(equals + 1).split(',');
        for (int role = 0; role < QPalette::NColorRoles && role < colours.size(); ++role)
            palette.setColor(group, QPalette::ColorRole(role), QColor(QString::fromLatin1(colours[role].trimmed())));
    }
    return palette;
}

QString lookMissing(Qt6ctLook look)
{
    if (isStyleLook(look))
        return QStyleFactory::keys().contains(styleOf(look), Qt::CaseInsensitive)
            ? QString()
            : QStringLiteral("the %1 style is not installed").arg(styleOf(look));
    if (!ownScheme(look) && schemeFile(look).isEmpty())
        return QStringLiteral("qt6ct's colour schemes are not installed");
    return {};
}

bool onQt6ctDesktop()
{
    return qgetenv("VELLED_TEST_DESKTOP") == kQt6ctDesktop;
}

QString qt6ctMissing()
{
    if (!onQt6ctDesktop())
        return QStringLiteral("runs in a process started with VELLED_TEST_DESKTOP=qt6ct");
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so")))
        return QStringLiteral("qt6ct's platform theme (qt6ct) is not installed");
    if (!qt6ct().theme)
        return QStringLiteral("qt6ct's platform theme did not start");
    return {};
}

void prepareQt6ctDesktop()
{
    // The theme reads its settings from the config folder in force as it starts.
    Qt6ct& state = qt6ct();
    state.folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/qt6ct");
    QDir().mkpath(state.folder + QStringLiteral("/colors"));
    bool written = true;
    for (const OwnScheme& own : kOwnSchemes) {
        QFile scheme(schemeFile(own.look));
        written = written && scheme.open(QIODevice::WriteOnly) && scheme.write(own.text) >= 0;
    }
    QFile settings(state.folder + QStringLiteral("/qt6ct.conf"));
    if (!written || !settings.open(QIODevice::WriteOnly) || settings.write(settingsFor(Qt6ctLook::darkScheme)) < 0)
        std::fprintf(stderr, "qt6ct's settings could not be written: the qt6ct desktop is not there\n");
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
    qunsetenv("QT_STYLE_OVERRIDE");
}

void takeQt6ctTheme()
{
    // The theme asks for its settings to be applied and its folder watched on the first
    // turn of the event loop: the calls are posted to it, which is how it is found.
    struct Find : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::MetaCall && !theme
                && qstrcmp(watched->metaObject()->className(), "Qt6CTPlatformTheme") == 0)
                theme = watched;
            return false;
        }
        QPointer<QObject> theme;
    } find;
    QCoreApplication::instance()->installEventFilter(&find);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::instance()->removeEventFilter(&find);
    Qt6ct& state = qt6ct();
    state.theme = find.theme;
    // The timer that waits for a burst of changes to end before the theme reads its
    // settings: where it is not found, the switch waits for it.
    state.settle = state.theme ? state.theme->findChild<QTimer*>() : nullptr;
    if (state.settle)
        state.settle->setInterval(0);
}

void shareQt6ctFolder()
{
    const QString here = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(here);
    if (!qt6ct().folder.isEmpty())
        QFile::link(qt6ct().folder, here + QStringLiteral("/qt6ct"));
}

bool turnQt6ctTo(Qt6ctLook look)
{
    const Qt6ct& state = qt6ct();
    if (!state.theme)
        return false;
    // Written beside the folder and moved in, as a save that replaces the file: one
    // change of the folder the theme watches.
    const QString settings = state.folder + QStringLiteral("/qt6ct.conf");
    const QString next = state.folder + QStringLiteral(".next");
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly) || file.write(settingsFor(look)) < 0)
        return false;
    file.close();
    ThemeChanges changes;
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(settings).constData()) != 0)
        return false;
    const bool turned = waitUntil([&] { return changes.seen > 0 && !(state.settle && state.settle->isActive()); });
    QCoreApplication::sendPostedEvents();
    return turned;
}

} // namespace velled::test
