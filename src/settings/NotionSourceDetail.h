#pragma once

#include "settings/SourceDetailPane.h"

namespace velled {

// The Notion card's pane: an invitation to connect; the workspace with its databases
// and pages, each to re-map or remove; or the wizard that connects, adds or re-maps.
class NotionSourceDetail final : public SourceDetailPane {
    Q_OBJECT

public:
    explicit NotionSourceDetail(SourcesPaneServices& services, QWidget* parent = nullptr);

    void addDatabase();
    void addPage();
    // Re-maps a database; nothing when its mapping is no longer saved.
    void editDatabase(const QString& databaseId);
    // Forgets the token and the sign-in in progress; the mappings stay for a later connect.
    void disconnectSource();

protected:
    QWidget* buildContent() override;
    int contentState() const override;

private:
    QWidget* notConnected(QWidget* parent);
    QWidget* connected(QWidget* parent);
};

} // namespace velled
