#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace velled::test {

// A pane's picture beside the test program, in the build folder (never committed).
inline void settingsShot(QWidget* widget, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/settings-screenshots");
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    widget->grab().save(QStringLiteral("%1/%2.png").arg(folder, name));
}

} // namespace velled::test
