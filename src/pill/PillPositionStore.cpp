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
    // Judged by the text the file holds now, not by the flag read from it: a text that is
    // no flag reads as off, and a click on off saves over it.
    m_defaults.reload();
    const QString wanted = remember ? QStringLiteral("true") : QStringLiteral("false");
    const auto stored = m_defaults.stringValue(kRememberPositionKey);
    if (stored ? *stored == wanted : !remember)
        return;
    const bool changed = remember != m_rememberPosition;
    // Announced below, after the log line, not by the save's own notice.
    m_rememberPosition = remember;
    m_defaults.setValue(kRememberPositionKey, remember);
    log::notice(logLifecycle(), QStringLiteral("PillPositionStore: rememberPosition → %1").arg(wanted));
    if (changed)
        emit rememberPositionChanged(remember);
}

void PillPositionStore::setCustomOffset(ScreenSize offset)
{
    // Another offset saves both components. The same offset read from the file still hands
    // each component the file holds to the settings, which save it where its text is
    // another (one that is no number, read as zero): nothing where the file holds none.
    m_defaults.reload();
    const bool moved = offset != customOffset();
    m_writingOffset = true;
    for (const auto& [key, value] : {std::pair{kCustomOffsetXKey, offset.width}, std::pair{kCustomOffsetYKey, offset.height}})
        if (moved || m_defaults.contains(key))
            m_defaults.setValue(key, value);
    m_writingOffset = false;
    refresh();
}

void PillPositionStore::resetCustomOffset()
{
    setCustomOffset({});
    log::notice(logLifecycle(), QStringLiteral("PillPositionStore: customOffset reset to .zero"));
}

} // namespace velled
