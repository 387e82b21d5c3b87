/*
 * Edits plain text as an indented bullet list in which the text itself holds the structure:
 * leading pairs of spaces give a line's level, and a bullet glyph and a space follow. Key presses
 * become text edits in continueList and shiftIndent, which run through listEdit so that text and
 * styling form one undo step. Other edits reach onContentsChanged, which restyles the lines and
 * emits textEdited. Three shared guards, m_replacing, m_styling and m_listEditDepth, keep the
 * editor's own changes from being handled as typing, and m_undoSteps tells an undo from an edit.
 */
#include "pill/BulletTextEditor.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

namespace velled {

namespace {

const QString kIndentUnit = QStringLiteral("  ");

// Whole characters only: a match must end where a grapheme ends, so "•" followed by
// a combining mark is not the glyph, and a space with a mark on it is not a space.
bool endsAtGraphemeBoundary(QStringView text, qsizetype pos)
{
    // Both ends of the text count as boundaries, so a prefix that makes up the whole line passes.
    if (pos <= 0 || pos >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(pos);
    return finder.isAtBoundary();
}

bool hasWholePrefix(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix) && endsAtGraphemeBoundary(text, prefix.size());
}

} // namespace

const QStringList& BulletTextEditor::bulletGlyphs()
{
    static const QStringList glyphs{QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    return glyphs;
}

// The glyphs repeat every three levels: level 4 gives 4 % 3 = 1, the second glyph. Negative levels
// count as 0.
QString BulletTextEditor::glyphForLevel(int level)
{
    return bulletGlyphs().at(std::max(level, 0) % bulletGlyphs().size());
}

QString BulletTextEditor::indentUnits(int level)
{
    return kIndentUnit.repeated(std::max(level, 0));
}

// Any of the glyphs is accepted at any level, so a line whose glyph doesn't suit its depth still
// parses. "    • x" gives level 2, that glyph and body "x"; a line without a glyph keeps its whole
// remainder as the body.
BulletLine BulletTextEditor::parseLine(QStringView line)
{
    BulletLine out;
    QStringView rest = line;
    // Only whole pairs count: three spaces give level 1, and the third stays at the front of the
    // remainder.
    while (hasWholePrefix(rest, kIndentUnit)) {
        rest = rest.mid(kIndentUnit.size());
        ++out.level;
    }
    for (const QString& glyph : bulletGlyphs()) {
        const QString withSpace = glyph + QLatin1Char(' ');
        if (hasWholePrefix(rest, withSpace)) {
            out.glyph = glyph;
            out.body = rest.mid(withSpace.size()).toString();
            return out;
        }
        // A bare glyph at the end of the line, its space deleted, is still a bullet with an empty
        // body.
        if (rest == glyph) {
            out.glyph = glyph;
            return out;
        }
    }
    out.body = rest.toString();
    return out;
}

BulletTextEditor::BulletTextEditor(const QString& text, const QFont& font, QWidget* parent)
    : QTextEdit(parent), m_font(font)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptRichText(false);
    setReadOnly(false);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChanged, this, &BulletTextEditor::onContentsChanged);
    replaceContent(text);
}

QString BulletTextEditor::text() const
{
    // The raw text keeps no-break spaces, which toPlainText would turn into ordinary ones; only
    // the paragraph separators need translating.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

void BulletTextEditor::setText(const QString& text)
{
    // Setting the same text again must not reset the caret and the undo history.
    if (this->text() == text)
        return;
    replaceContent(text);
}

void BulletTextEditor::replaceContent(const QString& text)
{
    // While this is set, onContentsChanged returns at once, so a replacement from code emits no
    // textEdited.
    m_replacing = true;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setFont(m_font);
    document()->setDefaultFont(m_font);
    // setPlainText starts a fresh undo history, so the replacement is not undoable.
    setPlainText(text);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(m_font);
    // Switching undo off drops the history and keeps these format changes out of it. The step
    // count is read after it is back on, as the baseline for onContentsChanged.
    document()->setUndoRedoEnabled(false);
    all.mergeCharFormat(format);
    applyBulletStyling();
    document()->setUndoRedoEnabled(true);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    m_undoSteps = document()->availableUndoSteps();
    m_replacing = false;
}

void BulletTextEditor::onContentsChanged()
{
    if (m_replacing || m_styling || m_listEditDepth > 0)
        return;
    // An undo brings the old line formats back with the old text; restyling now would
    // add a fresh undo step and the user could never undo past it.
    const bool undone = document()->availableUndoSteps() < m_undoSteps;
    if (!undone)
        applyBulletStyling();
    // Read after the styling, which may have added a step of its own.
    m_undoSteps = document()->availableUndoSteps();
    emit textEdited(text());
}

void BulletTextEditor::applyBulletStyling()
{
    QTextDocument* doc = document();
    if (doc->isEmpty())
        return;
    QTextCursor cursor(doc);
    bool editing = false;
    m_styling = true;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int level = parseLine(block.text()).level;
        // The margin and the opposite text indent form a hanging indent: the first line starts at
        // 0, where its own spaces indent it, and wrapped lines start at the margin. Level 2 hangs
        // by three steps.
        const double hang = (level + 1) * kIndentStep;
        const QTextBlockFormat current = block.blockFormat();
        // Lines already in shape are left alone, so a pass that changes nothing opens no edit
        // block and adds no undo step.
        if (current.leftMargin() == hang && current.textIndent() == -hang
            && current.lineHeightType() == QTextBlockFormat::ProportionalHeight
            && current.lineHeight() == kLineHeightPercent) {
            continue;
        }
        if (!editing) {
            // Inside a list action this nests into its edit block, so one undo takes the
            // text and the indent back together.
            cursor.beginEditBlock();
            editing = true;
        }
        QTextBlockFormat format = current;
        format.setLeftMargin(hang);
        format.setTextIndent(-hang);
        format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
    // Cleared only after the edit block has ended, because contentsChanged is sent at that point
    // and would otherwise start another pass.
    m_styling = false;
}

void BulletTextEditor::listEdit(const std::function<void()>& edit)
{
    QTextCursor group = textCursor();
    group.beginEditBlock();
    ++m_listEditDepth;
    edit();
    applyBulletStyling();
    // Lowered before the outer block ends, so the single contentsChanged sent there gets through
    // and textEdited goes out once for the whole action.
    --m_listEditDepth;
    group.endEditBlock();
    m_undoSteps = document()->availableUndoSteps();
}

void BulletTextEditor::continueList()
{
    listEdit([this] {
        QTextCursor cursor = textCursor();
        // The level comes from the line where the selection starts; insertText then replaces the
        // selection. Text after the caret moves behind the new bullet.
        const QTextBlock block = document()->findBlock(cursor.selectionStart());
        const int level = parseLine(block.text()).level;
        cursor.insertText(QLatin1Char('\n') + indentUnits(level) + glyphForLevel(level) + QLatin1Char(' '));
        setTextCursor(cursor);
    });
}

// Moves only the line where the selection starts, and the selection collapses to a caret. The
// glyph is rewritten for the new level, and a line without one gains it.
void BulletTextEditor::shiftIndent(int delta)
{
    QTextCursor caret = textCursor();
    const int selectionStart = caret.selectionStart();
    const QTextBlock block = document()->findBlock(selectionStart);
    const QString oldLine = block.text();
    const int lineStart = block.position();
    const BulletLine parsed = parseLine(oldLine);
    const int newLevel = std::max(0, parsed.level + delta);
    // Outdenting at level 0 ends here, leaving the text and the undo history untouched.
    if (newLevel == parsed.level)
        return;
    const QString newLine = indentUnits(newLevel) + glyphForLevel(newLevel) + QLatin1Char(' ') + parsed.body;

    listEdit([&] {
        QTextCursor replace(document());
        replace.setPosition(lineStart);
        replace.setPosition(lineStart + int(oldLine.size()), QTextCursor::KeepAnchor);
        replace.insertText(newLine);

        // The caret shifts by the change in length. Indenting "• ab" with the caret at 4 gives 4 +
        // (6 - 4) = 6, still the line's end; outdenting back with it at 1 gives -1, which becomes
        // the line start.
        const int offset = (selectionStart - lineStart) + int(newLine.size() - oldLine.size());
        int position = offset < 0 ? lineStart : lineStart + offset;
        // characterCount includes the final paragraph separator, so the last valid caret position
        // is one less.
        position = std::min(position, document()->characterCount() - 1);
        caret.setPosition(position);
        setTextCursor(caret);
    });
}

void BulletTextEditor::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are masked out, so Shift+Return and the keypad's Enter continue
    // the list too.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::NoModifier) {
            continueList();
            event->accept();
            return;
        }
        // Command-style combinations belong to the dialog around the editor.
        event->ignore();
        return;
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier) {
            shiftIndent(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
            event->accept();
            return;
        }
        break;
    // Shift+Tab usually arrives as this key rather than as Tab with Shift, so both forms outdent.
    case Qt::Key_Backtab:
        if (mods == Qt::NoModifier) {
            shiftIndent(-1);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
}

} // namespace velled
