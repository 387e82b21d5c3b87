/*
 * Checks how the bullet editor reads, edits and lays out indented lists. parseLine splits one line
 * into level, glyph and body without a widget; the other tests go through Editor, which seeds a
 * widget, sends it key events and records each text the binding hears. Caret positions count from
 * the start of the whole text, with one for each line break, so the expected numbers can be worked
 * out by hand.
 */
#include "pill/BulletTextEditor.h"

#include "ui/Fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace velled;

namespace {

const QString kBullet = QStringLiteral("\u2022");
const QString kWhite = QStringLiteral("\u25E6");
const QString kSquare = QStringLiteral("\u25AA");

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(BulletTextEditor, ParsesEveryLine)
{
    // The level is the number of whole pairs of leading spaces. An odd space stays in the body, so
    // three spaces give level 1 and a body that starts with a space. A glyph counts only if a
    // space or the line's end follows it, and only that one space is taken. Without a match the
    // glyph is empty and everything after the indent is body, a stray bullet included.
    struct Case {
        QString line;
        int level;
        // The glyph as typed, even where the level calls for another: the square at level 3 is
        // reported as a square, although glyphForLevel(3) is the round bullet.
        std::optional<QString> glyph;
        QString body;
    } cases[] = {
        {s("• text"), 0, kBullet, s("text")},
        {s("  ◦ text"), 1, kWhite, s("text")},
        {s("    • text"), 2, kBullet, s("text")},
        {s("      ▪ text"), 3, kSquare, s("text")},
        {s("•text"), 0, std::nullopt, s("•text")},
        {s(" • text"), 0, std::nullopt, s(" • text")},
        {s("   • text"), 1, std::nullopt, s(" • text")},
        {s("  ▪"), 1, kSquare, QString()},
        {s("•   text"), 0, kBullet, s("  text")},
        {s("\t• text"), 0, std::nullopt, s("\t• text")},
        {QString(), 0, std::nullopt, QString()},
        {s("• • twice"), 0, kBullet, s("• twice")},
        {s("plain words"), 0, std::nullopt, s("plain words")},
        // Whole characters: a mark on the glyph or on the space breaks the match.
        {s("\u2022\u0301 text"), 0, std::nullopt, s("\u2022\u0301 text")},
        {s("\u2022 \u0301text"), 0, std::nullopt, s("\u2022 \u0301text")},
        {s("\u2022\u0301"), 0, std::nullopt, s("\u2022\u0301")},
        {s("  \u0301\u2022 x"), 0, std::nullopt, s("  \u0301\u2022 x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const BulletLine parsed = BulletTextEditor::parseLine(c.line);
        EXPECT_EQ(parsed.level, c.level);
        EXPECT_EQ(parsed.glyph, c.glyph);
        EXPECT_EQ(parsed.body, c.body);
    }
    // Three glyphs repeat, so level 3 starts over with the glyph of level 0.
    EXPECT_EQ(BulletTextEditor::glyphForLevel(3), kBullet);
    EXPECT_EQ(BulletTextEditor::glyphForLevel(4), kWhite);
}

struct Editor {
    BulletTextEditor editor{QString(), Fonts::system(13)};
    QStringList edits;

    explicit Editor(const QString& text, int caret = -1)
    {
        // Set before the signal is connected, so edits holds only what happens afterwards. With a
        // caret of -1 it stays where setText left it.
        editor.setText(text);
        QObject::connect(&editor, &BulletTextEditor::textEdited, [this](const QString& t) { edits.append(t); });
        if (caret >= 0)
            setCaret(caret);
    }
    void setCaret(int pos, int anchor = -1)
    {
        QTextCursor c = editor.textCursor();
        c.setPosition(anchor >= 0 ? anchor : pos);
        if (anchor >= 0)
            c.setPosition(pos, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
    }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        // A typed character needs the text argument, as Qt's text widgets insert the event's text
        // and not its key code.
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&editor, &e);
    }
    QString text() const { return editor.text(); }
    int caret() const { return editor.textCursor().position(); }
    bool hasSelection() const { return editor.textCursor().hasSelection(); }
};

TEST(BulletTextEditor, ReturnContinuesTheListAtTheLinesLevel)
{
    struct Case {
        const char* what;
        QString text;
        int caret;
        QString expected;
        int expectedCaret;
    } cases[] = {
        {"end of a level-1 line", s("• a\n  ◦ b"), 9, s("• a\n  ◦ b\n  ◦ "), 14},
        {"a plain line gets a bullet", s("plain"), 5, s("plain\n• "), 8},
        {"the level's glyph, not the typed one", s("▪ item"), 6, s("▪ item\n• "), 9},
        {"at the very start of a line", s("• a"), 0, s("\n• • a"), 3},
        {"text right of the caret moves along", s("• ab"), 3, s("• a\n• b"), 6},
        {"an empty bullet never ends the list", s("• "), 2, s("• \n• "), 5},
        {"an empty editor", QString(), 0, s("\n• "), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(c.text, c.caret);
        // In the first case the caret at 9 is the end of the text. Return adds a line break, two
        // spaces, the level-1 glyph and a space, five characters, which puts the caret at 14.
        e.key(Qt::Key_Return);
        EXPECT_EQ(e.text(), c.expected);
        EXPECT_EQ(e.caret(), c.expectedCaret);
        EXPECT_EQ(e.edits, QStringList{c.expected}) << "the binding hears the edit once";
    }

    Editor sel(s("• one\n• two"));
    sel.setCaret(9, 3); // from inside "one" to inside "two"
    sel.key(Qt::Key_Enter, Qt::KeypadModifier);
    // Cutting the selection leaves "• o" and "wo", and the line break and new bullet go between
    // them.
    EXPECT_EQ(sel.text(), s("• o\n• wo")) << "replaces the selection, level of the line where it starts";

    Editor combo(s("• a"), 3);
    combo.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(combo.text(), s("• a")) << "left to the dialog around the editor";
}

TEST(BulletTextEditor, TabAndShiftTabMoveTheLine)
{
    struct Case {
        const char* what;
        QString text;
        int caret;
        std::vector<int> keys; // +1 Tab, -1 Shift-Tab (as Backtab)
        QString expected;
        int expectedCaret;
    } cases[] = {
        {"tab once", s("• body"), 6, {1}, s("  ◦ body"), 8},
        {"tab three times wraps the glyph", s("• body"), 6, {1, 1, 1}, s("      • body"), 12},
        {"shift-tab back to level 0", s("  ◦ x"), 5, {-1}, s("• x"), 3},
        {"shift-tab at level 0 changes nothing", s("• x"), 3, {-1}, s("• x"), 3},
        {"a plain line gets the new level's glyph", s("text"), 4, {1}, s("  ◦ text"), 8},
        {"the caret keeps its place in the body", s("• abc"), 3, {1}, s("  ◦ abc"), 5},
        {"a caret before the removed indent goes to the line start", s("a\n  ◦ x"), 2, {-1}, s("a\n• x"), 2},
        {"only the caret's line", s("• a\n• b"), 6, {1}, s("• a\n  ◦ b"), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(c.text, c.caret);
        // Each Tab adds two spaces and swaps the glyph, so three of them take the caret from 6 to
        // 12. A plain line gains a glyph and a space as well, which takes it from 4 to 8.
        for (int k : c.keys)
            e.key(k > 0 ? Qt::Key_Tab : Qt::Key_Backtab, k > 0 ? Qt::NoModifier : Qt::ShiftModifier);
        EXPECT_EQ(e.text(), c.expected);
        // Shift-Tab removes two characters at the line's start. A caret already standing there
        // stays at 2 and does not slip back into the line above.
        EXPECT_EQ(e.caret(), c.expectedCaret);
        EXPECT_FALSE(e.text().contains(QLatin1Char('\t'))) << "no tab is ever inserted";
    }

    Editor span(s("• a\n• b\n• c"));
    span.setCaret(10, 2); // from line 1 into line 3
    span.key(Qt::Key_Tab);
    EXPECT_EQ(span.text(), s("  ◦ a\n• b\n• c"));
    EXPECT_FALSE(span.hasSelection());

    Editor shiftTab(s("  ◦ x"), 5);
    shiftTab.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(shiftTab.text(), s("• x")) << "Shift with Tab counts as Shift-Tab";
}

TEST(BulletTextEditor, EveryLineHangsByItsLevel)
{
    Editor e(s("• a\n  ◦ b\n    ▪ c\nplain"));
    // Each level hangs 12 further, starting from 12: levels 0, 1 and 2 give 12, 24 and 36, and the
    // plain line counts as level 0.
    const double expected[] = {12, 24, 36, 12};
    int i = 0;
    for (QTextBlock b = e.editor.document()->begin(); b.isValid(); b = b.next(), ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(i, 4);
        EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin(), expected[i]);
        // The negative indent cancels the margin for the first visual line, so that line starts at
        // the edge and only its wrapped lines hang.
        EXPECT_DOUBLE_EQ(b.blockFormat().textIndent(), -expected[i]);
        EXPECT_EQ(b.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
        EXPECT_DOUBLE_EQ(b.blockFormat().lineHeight(), 115);
    }

    // Typing two spaces at a line's start moves its hang with it, and undo gets back to
    // the start (never stuck re-adding the indent).
    e.setCaret(0);
    e.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    e.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_DOUBLE_EQ(e.editor.document()->begin().blockFormat().leftMargin(), 24);
    // The guard stops after ten steps, so an editor that keeps putting the indent back fails the
    // checks below instead of hanging the test.
    for (int guard = 0; guard < 10 && e.editor.document()->isUndoAvailable(); ++guard)
        e.editor.undo();
    EXPECT_EQ(e.text(), s("• a\n  ◦ b\n    ▪ c\nplain"));
    EXPECT_DOUBLE_EQ(e.editor.document()->begin().blockFormat().leftMargin(), 12);
}

TEST(BulletTextEditor, OnlyEditsReachTheBindingAndUndoWorks)
{
    Editor e(s("• a"), 3);
    EXPECT_TRUE(e.edits.isEmpty());
    EXPECT_FALSE(e.editor.document()->isUndoAvailable()) << "seeding is not an edit";

    e.key(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    e.key(Qt::Key_Tab);
    e.key(Qt::Key_Return);
    // One entry per key with the whole text, even for Tab, which changes indent and glyph
    // together. Each undo below takes back one such key.
    EXPECT_EQ(e.edits, (QStringList{s("• ab"), s("  ◦ ab"), s("  ◦ ab\n  ◦ ")}));

    e.editor.undo();
    EXPECT_EQ(e.text(), s("  ◦ ab"));
    e.editor.undo();
    EXPECT_EQ(e.text(), s("• ab"));
    EXPECT_EQ(e.edits.last(), s("• ab")) << "undo is an edit too";
    e.editor.redo();
    EXPECT_EQ(e.text(), s("  ◦ ab"));
    EXPECT_DOUBLE_EQ(e.editor.document()->begin().blockFormat().leftMargin(), 24);

    // Setting the same text leaves the caret; new text replaces everything quietly.
    const int editsBefore = int(e.edits.size());
    e.setCaret(2);
    // Because equal text changes nothing, a binding that hands the editor's own text back does not
    // move the caret during typing.
    e.editor.setText(s("  ◦ ab"));
    EXPECT_EQ(e.caret(), 2);
    e.editor.setText(s("• fresh\n  ◦ note"));
    EXPECT_EQ(e.text(), s("• fresh\n  ◦ note"));
    // New text puts the caret at its end, sends no signal and drops the undo history, so undo
    // cannot bring back the text it replaced.
    EXPECT_EQ(e.caret(), int(e.text().size()));
    EXPECT_EQ(int(e.edits.size()), editsBefore);
    EXPECT_FALSE(e.editor.document()->isUndoAvailable());
}

} // namespace
