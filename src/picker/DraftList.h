#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace velled::drafts {

// The draft lists of the start-task popover and the mark-done dialog: what the add field
// holds becomes a new draft, and a draft goes by its id.

// Appends the typed text, trimmed, as a new draft and empties the field; false when only
// blanks were typed.
template <typename Draft>
bool addTyped(QList<Draft>& list, QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    list.append(Draft{QUuid::createUuid(), text, std::nullopt, false});
    typed.clear();
    return true;
}

template <typename Draft>
bool remove(QList<Draft>& list, const QUuid& id)
{
    return list.removeIf([&](const Draft& d) { return d.id == id; }) > 0;
}

} // namespace velled::drafts
