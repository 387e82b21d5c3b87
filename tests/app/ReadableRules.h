#pragma once

// The bars every text of a surface is held to, as the contrast table holds them: 4.5:1,
// 3:1 where it is dimmed on purpose, no bar for a switched-off control or a text in the
// desktop's selection colours, and a text the light look keeps faint no worse under a
// dark desktop than under a light one.

#include "app/ReadableSurfaces.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>

namespace velled::test {

// Surfaces beside the contrast table's that work colours out of their own: the diagnostic
// report, the mark-done dialog with a note, the subtasks panel with a subtask being typed.
QList<ReadableSurface> surfacesBesideTheTable();
// The last of them, a window that never takes the focus with a field in it.
ReadableSurface typingASubtask();

// How much worse than under a light desktop a faint text may read under a dark one: the
// light ground of a translucent surface darkens a little over a dark desktop.
constexpr double kFaintDriftInDark = 0.9;

// The least ratio each text reads at.
inline QHash<QString, double> leastRatioOfEach(const QList<ReadText>& texts)
{
    QHash<QString, double> least;
    for (const ReadText& text : texts)
        if (text.measured)
            least[text.text] = least.contains(text.text) ? std::min(least[text.text], text.ratio) : text.ratio;
    return least;
}

// The texts the shown surface paints now, measured over the desktop's window colour.
inline QList<ReadText> readNow(QWidget* window)
{
    settleLayouts();
    return measuredTexts(window, QApplication::palette().color(QPalette::Window));
}

// Holds every text of `surface` to its bar under a desktop of `appearance`; `inLight` is
// what each text reads at under a light desktop (for the faint ones under a dark one).
inline void expectEveryTextReads(const ReadableSurface& surface, const QList<ReadText>& texts, Appearance appearance,
                                 const QHash<QString, double>& inLight)
{
    QStringList read;
    for (const ReadText& text : texts) {
        if (!text.measured)
            continue;
        read << text.text;
        // The desktop's selection colours are the desktop's, as in the contrast table.
        if (text.inactive || text.desktopSelection)
            continue;
        if (surface.faint.contains(text.text)) {
            if (appearance == Appearance::Dark) {
                EXPECT_TRUE(inLight.contains(text.text)) << "not read under a light desktop: " << text.text.toStdString();
                EXPECT_GE(text.ratio, kFaintDriftInDark * inLight.value(text.text))
                    << '"' << text.text.toStdString() << "\" " << text.glyph.name().toStdString() << " on "
                    << text.ground.name().toStdString() << ", " << inLight.value(text.text) << " under a light desktop";
            }
            continue;
        }
        const bool dimmed = isDimmed(text, QApplication::palette()) || surface.dimmed.contains(text.text);
        EXPECT_GE(text.ratio, dimmed ? 3.0 : 4.5)
            << '"' << text.text.toStdString() << "\" " << text.glyph.name().toStdString() << " on "
            << text.ground.name().toStdString() << " at " << text.box.x() << ',' << text.box.y();
    }
    for (const QString& text : surface.mustRead)
        EXPECT_TRUE(std::any_of(read.cbegin(), read.cend(), [&](const QString& r) { return r.contains(text); }))
            << "not read: " << text.toStdString();
}

} // namespace velled::test
