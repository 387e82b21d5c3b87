#pragma once

#include "files/SettingsLedger.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velled {

// One key of a source's settings: the source it belongs to, and what it holds. The table
// of them (source_keys::all) is the only place that says so: the owner of the sources'
// settings, the stores and the tour's transactions all read it.
struct SourceKey {
    enum class Source { notionDatabases, notionPages, trello, reminders, obsidian };
    // One value, written whole; or items, each recorded on its own: the members of a JSON
    // object, each under its id (databases, pages, boards), or the strings of a JSON array
    // (reminders lists).
    enum class Form { value, members, strings };

    QString key;
    Source source;
    Form form = Form::value;
    // True in it means the user switched the source off.
    bool switchesOff = false;

    bool holdsItems() const { return form != Form::value; }
};

namespace source_keys {

const QList<SourceKey>& all();
// The key's row; null for a key that is no source's.
const SourceKey* find(const QString& key);
// A key that is no source's holds one value.
SourceKey::Form formOf(const QString& key);
// Every key of the source.
QStringList of(SourceKey::Source source);
// The key of the source's items (what its pick step saves); empty when it has none.
QString itemsOf(SourceKey::Source source);
// The key that says the user switched the source off; empty when it has none.
QString offSwitchOf(SourceKey::Source source);
// The keys that hold items, and how: the settings merge them item by item.
QHash<QString, ItemsForm> itemForms();

} // namespace source_keys

} // namespace velled
