#pragma once

#include <QStringView>

namespace velled {

// Whether a text has the shape of a Notion object id: 32 hex digits, dashes allowed
// anywhere between them. Ids that go into a REST path are checked with this first.
bool isNotionId(QStringView text);

} // namespace velled
