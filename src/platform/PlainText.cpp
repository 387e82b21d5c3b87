/*
 * Puts outside text into message boxes and tool tips so that markup in it shows as typed.
 */
#include "platform/PlainText.h"

#include <QLabel>
#include <QMessageBox>

namespace velled {

void setPlainInformativeText(QMessageBox& box, const QString& text)
{
    box.setInformativeText(text);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

QString plainToolTip(const QString& text)
{
    if (!text.contains(u'<') && !text.contains(u'&'))
        return text;
    // The tag makes Qt read the whole as rich text, which turns the escapes back.
    return QStringLiteral("<html>") + text.toHtmlEscaped() + QStringLiteral("</html>");
}

} // namespace velled
