/*
 * Accepts text with exactly 32 hex digits of either case; hyphens are skipped wherever they stand,
 * and empty text fails.
 */
#include "sources/notion/NotionId.h"

namespace velled {

bool isNotionId(QStringView text)
{
    int digits = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'-')
            continue;
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return false;
        ++digits;
    }
    return digits == 32;
}

} // namespace velled
