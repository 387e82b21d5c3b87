// Fuzzes the decoders of the Trello API's answers: each reads the body or gives a
// reason, and a body of one shape never reads as another's list by accident of type.
#include "FuzzCheck.h"

#include "sources/trello/TrelloJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velled;
using velled::fuzz::check;

namespace {

template <typename T>
void refusedWithReason(const trellojson::Decoded<T>& decoded)
{
    if (!decoded)
        check(!decoded.error().isEmpty(), "a refused body has a reason");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

    refusedWithReason(trellojson::boards(body));
    refusedWithReason(trellojson::lists(body));
    const auto cards = trellojson::cards(body);
    refusedWithReason(cards);
    const auto card = trellojson::card(body);
    refusedWithReason(card);
    // A list of cards is an array, one card an object: never both.
    check(!(cards && card), "a body is not both a list and one record");
    const auto checklists = trellojson::checklists(body);
    refusedWithReason(checklists);
    if (checklists) {
        for (const auto& list : *checklists) {
            for (const auto& item : list.checkItems)
                check(!item.id.isNull() && !item.state.isNull(), "a check item has its id and state");
        }
    }
    refusedWithReason(trellojson::checklist(body));
    refusedWithReason(trellojson::checkItem(body));
    refusedWithReason(trellojson::member(body));
    refusedWithReason(trellojson::description(body));
    return 0;
}
