#include "core/SessionColorSchemeConfig.h"

#include "files/Defaults.h"
#include "platform/Observable.h"

namespace velled {

SessionColorSchemeConfig::SessionColorSchemeConfig(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    if (const auto stored = m_defaults.stringValue(defaultsKey)) {
        if (const auto scheme = sessionColorSchemeFromString(*stored))
            m_scheme = *scheme;
    }
}

void SessionColorSchemeConfig::setScheme(Scheme scheme)
{
    if (!setIfChanged(m_scheme, scheme))
        return;
    m_defaults.setValue(defaultsKey, toString(scheme));
    emit schemeChanged();
}

} // namespace velled
