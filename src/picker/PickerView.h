#pragma once

#include "picker/PickerModel.h"
#include "ui/CoalescedCall.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace velled {

class PickerCandidateList;
class StyledButton;
class TapRow;
class TextLine;
class VelledInputField;

// The "What's the one thing?" panel: the field, the pending tasks, the notices about
// sources, the candidates (flat or grouped) and the footer. It draws its model and
// forwards input; Up and Down in the field walk the rows and Return picks.
class PickerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 320;

    // The view takes no ownership of the model.
    explicit PickerView(PickerModel* model, QWidget* parent = nullptr);
    ~PickerView() override;

    PickerModel* model() const { return m_model; }
    VelledInputField* field() const { return m_field; }
    PickerCandidateList* candidateList() const { return m_candidates; }

    // Rebuilds from the model at once instead of at the next turn of the event loop.
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the widgets above the candidates show; the candidates are laid out apart.
    struct Drawn {
        bool offline = false;
        QList<VelledItem> pending;
        QList<PickerSourceFailure> failures;
        QList<SchemaDriftStore::Entry> drift;
        bool operator==(const Drawn&) const = default;
    };
    struct DrawnCandidates {
        QList<TaskCandidate> flat;
        GroupedSuggestions groups;
        bool operator==(const DrawnCandidates&) const = default;
    };

    void scheduleRefresh();
    void rebuild(const Drawn& drawn);
    void restyleRows();
    QWidget* offlineBanner();
    QWidget* pendingRow(const VelledItem& item);
    QWidget* failureRow(const PickerSourceFailure& failure);
    QWidget* driftRow(const SchemaDriftStore::Entry& entry);

    QPointer<PickerModel> m_model;
    TextLine* m_header = nullptr;
    VelledInputField* m_field = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    // The pending section and the notices, built again when what they show changes.
    QWidget* m_notices = nullptr;
    QVBoxLayout* m_noticesLayout = nullptr;
    PickerCandidateList* m_candidates = nullptr;
    QSpacerItem* m_candidateGap = nullptr;
    StyledButton* m_createLater = nullptr;
    StyledButton* m_vell = nullptr;
    std::optional<Drawn> m_drawn;
    std::optional<DrawnCandidates> m_drawnCandidates;
    // The pending rows drawn, in keyboard order (the candidates follow them), and by id.
    QList<TapRow*> m_rows;
    QHash<QUuid, TapRow*> m_pendingRows;
    QHash<QUuid, QWidget*> m_removeButtons;
    CoalescedCall m_refresh{this, [this] { refreshNow(); }};
};

} // namespace velled
