#pragma once

#include <QStringView>

namespace velled {

// Whether a text has the shape of a Trello id (boards, lists, cards, checklists, also
// short links): one or more ASCII letters and digits. Ids that go into a REST path are
// checked with this first.
bool isTrelloId(QStringView text);

} // namespace velled
