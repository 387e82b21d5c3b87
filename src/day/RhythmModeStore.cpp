#include "day/RhythmModeStore.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Observable.h"

namespace velled {

RhythmModeStore::RhythmModeStore(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    m_announced = mode();
    m_defaults.follow(this, {modeKey}, [this] { refresh(); });
}

RhythmModeStore::Mode RhythmModeStore::mode() const
{
    const auto raw = m_defaults.stringValue(modeKey);
    return raw ? rhythm::fromRawValue(*raw).value_or(Mode::off) : Mode::off;
}

void RhythmModeStore::setMode(Mode mode)
{
    if (mode == this->mode())
        return;
    // Announced below, after the log line, not by the save's own notice.
    m_announced = mode;
    m_defaults.setValue(modeKey, rhythm::rawValue(mode));
    log::notice(logSettings(), QStringLiteral("rhythm mode → %1").arg(rhythm::label(mode)));
    emit modeChanged(mode);
}

void RhythmModeStore::refresh()
{
    if (setIfChanged(m_announced, mode()))
        emit modeChanged(m_announced);
}

} // namespace velled
