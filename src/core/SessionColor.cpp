#include "core/SessionColor.h"

namespace velled {

namespace {
constexpr const char16_t* kNames[] = {u"petrol", u"sage", u"amber", u"mauve", u"sand", u"slate", u"bordeaux", u"indigo"};
}

std::optional<SessionColor> sessionColorFromString(QStringView text)
{
    for (int i = 0; i < 8; ++i)
        if (text == QStringView(kNames[i]))
            return SessionColor(i);
    return std::nullopt;
}

QString toString(SessionColor color) { return QString::fromUtf16(kNames[int(color)]); }

} // namespace velled
