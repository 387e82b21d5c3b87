#pragma once

#include "core/SourceReference.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velled {

// Which existing sub-items of a picked task to offer as subgoals.
struct SourcePreload {
    enum class Kind {
        dbPagePick,      // a Notion database page: the to-dos among its children
        pagePick,        // a Notion to-do block: its child to-dos
        trelloCardPick,  // a Trello card: its open check items
        obsidianTaskPick // an Obsidian task: the open task lines nested under it
    };
    Kind kind = Kind::dbPagePick;
    // The page id, block id, card id or Obsidian task reference.
    QString id;

    bool operator==(const SourcePreload&) const = default;

    // What a pick from this reference preloads; nothing for reminders, typed and
    // pending tasks.
    static std::optional<SourcePreload> forReference(const std::optional<SourceReference>& ref);
};

// One open sub-item of the source, with the id the session store links it by.
struct PreloadedSubgoal {
    QString text;
    QString externalId;

    bool operator==(const PreloadedSubgoal&) const = default;
};

// Reads the open sub-items of a picked task. Never throws: every failure gives an
// empty list.
class SubgoalPreloader {
public:
    virtual ~SubgoalPreloader();
    virtual QCoro::Task<QList<PreloadedSubgoal>> preload(SourcePreload what) = 0;
};

// Dispatches to one reader per source; a source without a reader preloads nothing.
class SourceSubgoalPreloader final : public SubgoalPreloader {
public:
    using Reader = std::function<QCoro::Task<QList<PreloadedSubgoal>>(QString id)>;

    Reader notion;   // database pages and to-do blocks alike: the children of the id
    Reader trello;
    Reader obsidian;

    QCoro::Task<QList<PreloadedSubgoal>> preload(SourcePreload what) override;
};

} // namespace velled
