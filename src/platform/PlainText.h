#pragma once

#include <QString>

class QMessageBox;

namespace velled {

// Outside text (task names, feed texts) shown where Qt would otherwise take anything that
// looks like HTML as HTML.

// The message box's informative text as plain text. QMessageBox creates that label in
// setInformativeText with automatic format and links that open, so the format has to be
// set on the label afterwards.
void setPlainInformativeText(QMessageBox& box, const QString& text);

// A tool tip that shows the text as it is: text with markup characters goes as escaped
// rich text, since tool tips guess the format from the text itself.
QString plainToolTip(const QString& text);

} // namespace velled
