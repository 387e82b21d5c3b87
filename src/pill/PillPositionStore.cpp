#include "pill/PillPositionStore.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Observable.h"

namespace velled {

PillPositionStore::PillPositionStore(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    m_rememberPosition = m_defaults.boolValue(kRememberPositionKey, false);
    // Each component on its own: a damaged X leaves Y readable.
    m_customOffset.width = m_defaults.doubleValue(kCustomOffsetXKey, 0.0);
    m_customOffset.height = m_defaults.doubleValue(kCustomOffsetYKey, 0.0);
}

void PillPositionStore::setRememberPosition(bool remember)
{
    if (!setIfChanged(m_rememberPosition, remember))
        return;
    m_defaults.setValue(kRememberPositionKey, remember);
    log::notice(logLifecycle(), QStringLiteral("PillPositionStore: rememberPosition → %1")
                                    .arg(remember ? QStringLiteral("true") : QStringLiteral("false")));
    emit rememberPositionChanged(remember);
}

void PillPositionStore::setCustomOffset(ScreenSize offset)
{
    if (!setIfChanged(m_customOffset, offset))
        return;
    m_defaults.setValue(kCustomOffsetXKey, offset.width);
    m_defaults.setValue(kCustomOffsetYKey, offset.height);
    emit customOffsetChanged();
}

void PillPositionStore::resetCustomOffset()
{
    setCustomOffset({});
    log::notice(logLifecycle(), QStringLiteral("PillPositionStore: customOffset reset to .zero"));
}

} // namespace velled
