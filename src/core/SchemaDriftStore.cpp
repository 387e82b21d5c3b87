/*
 * Keeps a list of drift entries and emits entriesChanged from record() and remove() only when they
 * altered it.
 */
#include "core/SchemaDriftStore.h"

#include "platform/Observable.h"

#include <algorithm>

namespace velled {

SchemaDriftStore::SchemaDriftStore(QObject* parent) : QObject(parent) {}

void SchemaDriftStore::setEntries(QList<Entry> entries)
{
    if (setIfChanged(m_entries, std::move(entries)))
        emit entriesChanged();
}

void SchemaDriftStore::record(const Entry& entry)
{
    // Ids alone are compared, so an entry with a known id but another kind or name is dropped
    // without a signal.
    const bool known = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                   [&](const Entry& e) { return e.id == entry.id; });
    if (known)
        return;
    m_entries.append(entry);
    emit entriesChanged();
}

void SchemaDriftStore::remove(const QString& id)
{
    if (m_entries.removeIf([&](const Entry& e) { return e.id == id; }) > 0)
        emit entriesChanged();
}

} // namespace velled
