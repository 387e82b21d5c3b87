/*
 * Turns a task's source reference into a preload request and runs it through the reader set for
 * its kind, yielding the sub-items found or an empty list.
 */
#include "picker/SubgoalPreload.h"

namespace velled {

std::optional<SourcePreload> SourcePreload::forReference(const std::optional<SourceReference>& ref)
{
    if (!ref)
        return std::nullopt;
    if (ref->sourceId == sourceids::notion)
        return SourcePreload{Kind::dbPagePick, ref->externalId};
    if (ref->sourceId == sourceids::notionPage)
        return SourcePreload{Kind::pagePick, ref->externalId};
    if (ref->sourceId == sourceids::trello)
        return SourcePreload{Kind::trelloCardPick, ref->externalId};
    if (ref->sourceId == sourceids::obsidian)
        return SourcePreload{Kind::obsidianTaskPick, ref->externalId};
    return std::nullopt;
}

SubgoalPreloader::~SubgoalPreloader() = default;

QCoro::Task<QList<PreloadedSubgoal>> SourceSubgoalPreloader::preload(SourcePreload what)
{
    const Reader* reader = nullptr;
    switch (what.kind) {
    case SourcePreload::Kind::dbPagePick:
    case SourcePreload::Kind::pagePick:
        reader = &notion;
        break;
    case SourcePreload::Kind::trelloCardPick:
        reader = &trello;
        break;
    case SourcePreload::Kind::obsidianTaskPick:
        reader = &obsidian;
        break;
    }
    // Covers a kind without a reader, a reader left unset, which would throw when called, and an
    // empty id.
    if (!reader || !*reader || what.id.isEmpty())
        co_return {};
    // The co_await sits inside the try, so exceptions raised after the reader has suspended are
    // caught as well.
    try {
        co_return co_await (*reader)(what.id);
    } catch (...) {
        // Silent by design: the subgoal list just stays as it is.
    }
    co_return {};
}

} // namespace velled
