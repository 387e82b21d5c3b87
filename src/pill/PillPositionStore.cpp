#include "pill/PillPositionStore.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Observable.h"

namespace velled {

PillPositionStore::PillPositionStore(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_rememberPosition(rememberPosition()), m_customOffset(customOffset())
{
    m_defaults.follow(this, {kRememberPositionKey, kCustomOffsetXKey, kCustomOffsetYKey}, [this] { refresh(); });
}

bool PillPositionStore::rememberPosition() const { return m_defaults.boolValue(kRememberPositionKey, false); }

ScreenSize PillPositionStore::customOffset() const
{
    // Each component on its own: a damaged X leaves Y readable.
    return {m_defaults.doubleValue(kCustomOffsetXKey, 0.0), m_defaults.doubleValue(kCustomOffsetYKey, 0.0)};
}

void PillPositionStore::refresh()
{
    if (m_writingOffset)
        return;
    if (setIfChanged(m_rememberPosition, rememberPosition()))
        emit rememberPositionChanged(m_rememberPosition);
    if (setIfChanged(m_customOffset, customOffset()))
        emit customOffsetChanged();
}

void PillPositionStore::setRememberPosition(bool remember)
{
    if (remember == rememberPosition())
        return;
    // Announced below, after the log line, not by the save's own notice.
    m_rememberPosition = remember;
    m_defaults.setValue(kRememberPositionKey, remember);
    log::notice(logLifecycle(), QStringLiteral("PillPositionStore: rememberPosition → %1")
                                    .arg(remember ? QStringLiteral("true") : QStringLiteral("false")));
    emit rememberPositionChanged(remember);
}

void PillPositionStore::setCustomOffset(ScreenSize offset)
{
    if (offset == customOffset())
        return;
    m_writingOffset = true;
    m_defaults.setValue(kCustomOffsetXKey, offset.width);
    m_defaults.setValue(kCustomOffsetYKey, offset.height);
    m_writingOffset = false;
    refresh();
}

void PillPositionStore::resetCustomOffset()
{
    setCustomOffset({});
    log::notice(logLifecycle(), QStringLiteral("PillPositionStore: customOffset reset to .zero"));
}

} // namespace velled
