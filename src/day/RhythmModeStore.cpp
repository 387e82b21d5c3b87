#include "day/RhythmModeStore.h"

#include "files/Defaults.h"
#include "files/Log.h"

namespace velled {

RhythmModeStore::RhythmModeStore(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    if (const auto raw = m_defaults.stringValue(modeKey))
        m_mode = rhythm::fromRawValue(*raw).value_or(Mode::off);
}

void RhythmModeStore::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_defaults.setValue(modeKey, rhythm::rawValue(mode));
    log::notice(logSettings(), QStringLiteral("rhythm mode → %1").arg(rhythm::label(mode)));
    emit modeChanged(mode);
}

} // namespace velled
