/*
 * Tests an id one UTF-16 unit at a time against three ASCII ranges, so "/", "?", "%" and accented
 * letters fail.
 */
#include "sources/trello/TrelloId.h"

namespace velled {

bool isTrelloId(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!alnum)
            return false;
    }
    return true;
}

} // namespace velled
