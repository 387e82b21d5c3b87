#include "core/SessionColorSchemeConfig.h"

#include "files/Defaults.h"
#include "platform/Observable.h"

namespace velled {

SessionColorSchemeConfig::SessionColorSchemeConfig(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_announced(scheme())
{
    m_defaults.follow(this, {defaultsKey}, [this] { refresh(); });
}

SessionColorScheme SessionColorSchemeConfig::scheme() const
{
    const auto stored = m_defaults.stringValue(defaultsKey);
    return stored ? sessionColorSchemeFromString(*stored).value_or(Scheme::calm) : Scheme::calm;
}

void SessionColorSchemeConfig::setScheme(Scheme scheme)
{
    // Judged by the text the file holds now, not by the scheme read from it: an unknown
    // text shows as calm, and a click on Calm saves over it.
    m_defaults.reload();
    const auto stored = m_defaults.stringValue(defaultsKey);
    if (stored ? *stored == toString(scheme) : scheme == Scheme::calm)
        return;
    m_defaults.setValue(defaultsKey, toString(scheme));
}

void SessionColorSchemeConfig::refresh()
{
    if (setIfChanged(m_announced, scheme()))
        emit schemeChanged();
}

} // namespace velled
