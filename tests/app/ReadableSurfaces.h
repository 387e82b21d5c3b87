#pragma once

#include "ui/Palette.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace velled::test {

// A surface as the program shows it, built under the desktop palette in force.
struct ShownSurface {
    std::shared_ptr<void> keep; // whatever must live while the surface is read
    QPointer<QWidget> window;   // the window (or widget) whose pixels are read
};

struct ReadableSurface {
    QString name;
    std::function<ShownSurface()> show;
    // Drawn light whatever the desktop: the same pixels under both palettes.
    bool drawnLight = false;
    // Texts that must be among those read, so a surface that paints nothing fails.
    QStringList mustRead;
    // Texts dimmed on purpose, whatever their colour or opacity tells: 3:1 for them, and
    // dimmer than the main texts beside them.
    QStringList dimmed;
    // Texts the light look keeps below the bar: a Part draws them fainter on purpose or
    // fixes their colours on a fixed fill (white on a brand or accent colour, deep amber
    // on amber), or the desktop draws them (its selection). A dark desktop may not make
    // them read worse than a light one.
    QStringList faint;
};

// The tour's steps, the Settings sections and source panes, the setup views.
QList<ReadableSurface> setupSurfaces();
// The pill and its panels, the picker, the morning screen, the rhythm toast, history,
// the weekly card window, the status card.
QList<ReadableSurface> floatingSurfaces();
// The contrast table's surfaces: those two lists, built once.
const QList<ReadableSurface>& tableSurfaces();
// Surfaces beside the contrast table's that work colours out of their own: the diagnostic
// report, the mark-done dialog with a note, the subtasks panel with a subtask being typed.
QList<ReadableSurface> surfacesBesideTheTable();
// The last of them, a window that never takes the focus with a field in it.
ReadableSurface typingASubtask();
// The table's surfaces and those beside it, built once.
const QList<ReadableSurface>& everySurface();

} // namespace velled::test
