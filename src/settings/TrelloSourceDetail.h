#pragma once

#include "settings/SourceDetailPane.h"

namespace velled {

// The Trello card's pane: connect; the account with its boards, each to re-map or
// remove; or the wizard that connects, adds or re-maps.
class TrelloSourceDetail final : public SourceDetailPane {
    Q_OBJECT

public:
    explicit TrelloSourceDetail(SourcesPaneServices& services, QWidget* parent = nullptr);

    void addBoard();
    // Nothing when the board's mapping is no longer saved.
    void editBoard(const QString& boardId);
    // Forgets the token, the account and the sign-in in progress; the boards stay.
    void disconnectSource();

protected:
    QWidget* buildContent() override;
    int contentState() const override;

private:
    QWidget* notConnected(QWidget* parent);
    QWidget* connected(QWidget* parent);
};

} // namespace velled
