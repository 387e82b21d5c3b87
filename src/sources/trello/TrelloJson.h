#pragma once

#include "sources/trello/TrelloClient.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

namespace velled::trellojson {

// The records the Trello API's answers decode into, or why a body does not decode. A
// required field that is missing or of the wrong type fails the whole body.
template <typename T>
using Decoded = std::expected<T, QString>;

Decoded<QList<TrelloClient::Board>> boards(const QByteArray& body);
Decoded<QList<TrelloClient::ListSummary>> lists(const QByteArray& body);
Decoded<QList<TrelloClient::Card>> cards(const QByteArray& body);
Decoded<TrelloClient::Card> card(const QByteArray& body);
Decoded<QList<TrelloClient::Checklist>> checklists(const QByteArray& body);
Decoded<TrelloClient::Checklist> checklist(const QByteArray& body);
Decoded<TrelloClient::CheckItem> checkItem(const QByteArray& body);
Decoded<TrelloClient::MemberSummary> member(const QByteArray& body);
// A card's description; empty when the card has none.
Decoded<QString> description(const QByteArray& body);

} // namespace velled::trellojson
