#pragma once

#include "onboarding/OnboardingServices.h"
#include "onboarding/WizardStep.h"

#include <QPointer>

class QLineEdit;

namespace velled {

// The page on which the user ticks what the current source reads: Notion databases or
// pages, Trello boards or reminder lists. It loads the items once per flow, filters
// them by the search text, and its "Continue" writes what must be written now.
class PickDatabaseStep final : public WizardStep {
    Q_OBJECT

public:
    PickDatabaseStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);

    enum class Kind { notionDatabase, notionPage, trello, reminders, obsidian };
    Kind kind() const;
    QString sourceKey() const;
    bool showsSearch() const;
    // "Notion" or "Trello" while the current kind's source has no connection.
    std::optional<QString> notConnectedSource() const;
    bool canContinue() const;
    QString selectionSummary() const;
    QString searchText() const;
    void setSearchText(const QString& text);
    // The failure of the last load, shown with "Try again".
    const std::optional<QString>& loadError() const { return m_loadError; }

    QCoro::Task<void> loadSourceItems();
    void saveSourceSelection();
    void toggle(const QString& id);

protected:
    QWidget* build() override;

private:
    struct Row {
        QString id;
        QString icon;
        QString title;
        QString subtitle;
        std::optional<bool> looksRight; // the badge, where the kind has one
    };
    QList<Row> filteredRows() const;
    QSet<QString> selection() const;
    void setSelection(const QSet<QString>& ids);
    QWidget* buildList(QWidget* parent);
    void clampItemCursor(qsizetype selectedCount);
    void saveSelectedPages();
    QDateTime now() const;

    OnboardingServices& m_services;
    QPointer<QLineEdit> m_search;
    std::optional<QString> m_loadError;
    quint64 m_loadGeneration = 0;
    int m_scrollValue = 0;
};

} // namespace velled
