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
    // Judged by the text the file holds now (a hand edit not seen yet included), not by the
    // mode read from it: an unknown text shows as off, and a click on Off saves over it.
    m_defaults.reload();
    const auto stored = m_defaults.stringValue(modeKey);
    if (stored ? *stored == rhythm::rawValue(mode) : mode == Mode::off)
        return;
    const bool changed = mode != m_announced;
    // Announced below, after the log line, not by the save's own notice.
    m_announced = mode;
    m_defaults.setValue(modeKey, rhythm::rawValue(mode));
    log::notice(logSettings(), QStringLiteral("rhythm mode → %1").arg(rhythm::label(mode)));
    if (changed)
        emit modeChanged(mode);
}

void RhythmModeStore::refresh()
{
    if (setIfChanged(m_announced, mode()))
        emit modeChanged(m_announced);
}

} // namespace velled
