#pragma once

// qt6ct's platform theme as the desktop, switched as a user switches it: the colour scheme
// or the style changed in qt6ct.conf, which the theme sees change and reads again. A
// process started with VELLED_TEST_DESKTOP=qt6ct runs under the theme, with a qt6ct.conf
// and colour schemes of its own in a temporary config folder.

#include <QPalette>
#include <QString>

namespace velled::test {

// The value of VELLED_TEST_DESKTOP that has the test main start the process under qt6ct.
inline constexpr char kQt6ctDesktop[] = "qt6ct";

// The looks qt6ct gives: Fusion with a dark colour scheme whose inactive windows are
// dimmed (written here: none of qt6ct's own dark schemes dims them), with qt6ct's light
// scheme "airy" (which dims them) and its mid-grey "dusk" (window #7f7f7f, text black);
// with two dark schemes written here whose text stands out little (grey on dark grey at
// 4.73:1, grey on navy, grey on near-black at 4.56:1); Fusion with its own palette, and the
// Adwaita-Dark style with its own.
enum class Qt6ctLook {
    darkScheme,
    lightScheme,
    midGreyScheme,
    lowContrastScheme,
    navyScheme,
    nearBlackScheme,
    fusion,
    adwaitaDark
};

const char* lookName(Qt6ctLook look);

// Whether the look sets a style with its own palette rather than a colour scheme.
bool isStyleLook(Qt6ctLook look);
// The style the look sets: Fusion under the colour schemes.
QString styleOf(Qt6ctLook look);

// The palette of a look's colour scheme, as qt6ct reads it from the scheme's file.
QPalette schemePalette(Qt6ctLook look);

// Why the look cannot be had here (the schemes or the style missing), or empty.
QString lookMissing(Qt6ctLook look);

// Whether this process runs under qt6ct, and why it cannot, or empty.
bool onQt6ctDesktop();
QString qt6ctMissing();

// For the test main. Before the application exists: the config folder's qt6ct.conf and
// schemes, and the theme asked for; the process starts under the dark scheme.
void prepareQt6ctDesktop();
// Once the application exists: the theme's own watcher of its folder is kept, without
// the three seconds it waits for more changes before it reads the settings again.
void takeQt6ctTheme();
// In each test's new config folder: qt6ct's folder, the one the theme watches.
void shareQt6ctFolder();

// Writes qt6ct.conf for the look, as qt6ct's settings window saves it, and waits until the
// theme has read it again and handed its palette and style to every widget. False when it
// did not within the wait's limit.
bool turnQt6ctTo(Qt6ctLook look);

} // namespace velled::test
