#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace velled {

// One line of a note written as an indented bullet list: two spaces per level, then
// optionally one of the three glyphs and a space, then the body.
struct BulletLine {
    int level = 0;
    std::optional<QString> glyph;
    QString body;
    friend bool operator==(const BulletLine&, const BulletLine&) = default;
};

// A plain-text editor for bullet notes. Return continues the list at the current
// line's level, Tab and Shift-Tab move the line one level in or out, and every line
// hangs its wrapped continuation (level + 1) x 12 px in. It never adds a first bullet
// by itself: its owner seeds the text.
class BulletTextEditor : public QTextEdit {
    Q_OBJECT
public:
    static const QStringList& bulletGlyphs();
    static QString glyphForLevel(int level);
    static QString indentUnits(int level);
    static BulletLine parseLine(QStringView line);

    static constexpr double kIndentStep = 12;
    static constexpr int kLineHeightPercent = 115;

    // The text is drawn in the palette's text colour, so it follows the window's look.
    BulletTextEditor(const QString& text, const QFont& font, QWidget* parent = nullptr);

    // The whole text, lines separated by "\n".
    QString text() const;
    // Replaces the content when it differs: font and colour applied afresh, caret at the
    // end. Not an edit: textEdited is not emitted and nothing goes to the undo history.
    void setText(const QString& text);

    // The Return, Tab and Shift-Tab actions.
    void continueList();
    void shiftIndent(int delta);

    // Gives every line its hanging indent; called after each change.
    void applyBulletStyling();

signals:
    // After every edit: typing, paste, undo and redo, and the list actions.
    void textEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onContentsChanged();
    void replaceContent(const QString& text);
    // Runs one of the list actions as a single undo step, indent included.
    void listEdit(const std::function<void()>& edit);

    QFont m_font;
    bool m_replacing = false;
    bool m_styling = false;
    int m_listEditDepth = 0;
    int m_undoSteps = 0;
};

} // namespace velled
