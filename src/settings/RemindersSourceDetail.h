#pragma once

#include "core/TaskSource.h"
#include "settings/SourceDetailPane.h"
#include "ui/CoalescedCall.h"

#include <QCoroTask>

namespace velled {

// The reminders card's pane: whether Velled may read the reminders folder, the lists it
// reads (edited through the wizard), the time window (edited in place) and disconnect.
class RemindersSourceDetail final : public SourceDetailPane {
    Q_OBJECT

public:
    explicit RemindersSourceDetail(SourcesPaneServices& services, QWidget* parent = nullptr);

    SourceAuthorizationStatus status() const { return m_status; }
    void startSetup();
    // Forgets the lists and switches the source off; the files and the time window stay.
    void disconnectSource();
    // Shows the folder that cannot be read, so its permissions can be fixed.
    void openFolder();
    // "Choose another folder…": another reminders folder in the folder dialog; one that
    // cannot be read, or a cancelled dialog, changes nothing.
    void chooseAnotherFolder();
    // Asks the source again on the next turn, once however often this is called before
    // then; the answer arrives on a later turn.
    void refreshStatus();

signals:
    // The source was asked.
    void statusAsked();
    void statusRefreshed();

protected:
    QWidget* buildContent() override;
    void wizardClosed() override { refreshStatus(); }
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> queryStatus();
    QCoro::Task<void> askForAnotherFolder();
    QAbstractButton* anotherFolderButton(QWidget* parent);
    QWidget* allowContent(QWidget* parent);
    QWidget* grantedContent(QWidget* parent);
    QWidget* neededContent(QWidget* parent);

    SourceAuthorizationStatus m_status = SourceAuthorizationStatus::notDetermined;
    bool m_askedOnShow = false;
    quint64 m_queries = 0;
    CoalescedCall m_ask{this, [this] { queryStatus(); }};
};

} // namespace velled
