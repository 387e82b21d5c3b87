#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velled {

// One list of a Trello board, as the board's lists are read.
struct TrelloListSummary {
    QString id;
    QString name;
    bool closed = false;
    double pos = 0;
    bool operator==(const TrelloListSummary&) const = default;
};

// The proposal for a board's columns: the lists to pick tasks from, the working column
// and the done column.
struct TrelloListMapping {
    QStringList nextListIds;
    std::optional<QString> workingListId;
    std::optional<QString> doneListId;
    bool operator==(const TrelloListMapping&) const = default;
};

// Guesses the columns from the list names by keywords. A keyword matches whole words
// or a whole phrase of the name ("Known issues" is not "now"); done is decided first,
// then working, then next, each among the lists not yet taken.
TrelloListMapping autoMapLists(const QList<TrelloListSummary>& lists);

} // namespace velled
