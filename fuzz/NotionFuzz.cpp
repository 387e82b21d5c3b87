// Fuzzes the decoders of the Notion API's answers and the readings taken from them. The
// page list read straight from the bytes equals the one read through QJsonDocument:
// the same records, or the same reason for refusing the body.
#include "FuzzCheck.h"

#include "sources/notion/NotionModels.h"

#include <cstdint>

using namespace velled;
using velled::fuzz::check;

// Hands the same bytes to each decoder in turn, whatever kind of answer they resemble, so a body
// refused as a page list still reaches the later ones. A refusal only skips the checks that need a
// decoded value, while a failed check aborts the process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

    const auto direct = notionjson::pageList(body);
    const auto reference = notionjson::pageListThroughDocument(body);
    // Has to come before the branch, which tests only reference: this check stops on a mismatch,
    // so direct holds a value in the first half and an error in the second.
    check(direct.has_value() == reference.has_value(), "both page readers accept or refuse the body");
    if (reference) {
        check(direct->results == reference->results, "both page readers read the same pages");
        check(direct->hasMore == reference->hasMore && direct->nextCursor == reference->nextCursor,
              "both page readers read the same cursor");
        // The titles are dropped, as the call only has to survive these pages; direct's are equal
        // by the check above.
        for (const NotionPage& page : reference->results)
            page.titleText();
    } else {
        check(direct.error() == reference.error(), "both page readers give the same reason");
    }

    if (const auto databases = notionjson::databaseList(body)) {
        for (const NotionDatabaseSummary& database : databases->results)
            check(!database.displayTitle().isEmpty(), "a database always has a title to show");
    }
    if (const auto blocks = notionjson::blockList(body)) {
        for (const NotionBlock& block : blocks->results)
            block.headingText();
        for (const NotionPreloadedTodo& todo : preloadedTodos(blocks->results))
            check(!todo.text.isEmpty() && todo.text == todo.text.trimmed(), "a to-do's text is trimmed and not empty");
    }
    if (const auto page = notionjson::page(body))
        page->titleText();
    if (const auto detail = notionjson::databaseDetail(body)) {
        // Finding no such column passes; a name that is found must be a key of properties.
        if (const auto column = detail->statusProperty())
            check(detail->properties.contains(column->name), "the status column is one of the columns");
        if (const auto title = detail->titlePropertyName())
            check(detail->properties.contains(*title), "the title column is one of the columns");
        if (const auto owner = detail->ownerPropertyName())
            check(detail->properties.contains(*owner), "the owner column is one of the columns");
    }
    // No property is checked here, so only a crash or a sanitizer report can fail it.
    notionjson::me(body);
    return 0;
}
