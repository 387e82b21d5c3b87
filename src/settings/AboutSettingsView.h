#pragma once

#include "core/SchemaDriftStore.h"
#include "platform/Clock.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace velled {

class NetworkMonitor;
class NotionTokenStore;
class PersistenceHealthMonitor;
class TrelloTokenStore;
class TextLine;

enum class AboutStatusTone { ok, neutral, warning, error };

struct AboutHealthRow {
    QString label;
    QString value;
    AboutStatusTone tone = AboutStatusTone::neutral;
    bool operator==(const AboutHealthRow&) const = default;
};

// Everything the health board and the snapshot read, taken at one moment.
struct AboutFacts {
    QString versionString;
    QString systemVersion;
    bool online = true;
    QString notionStatus;
    bool notionConnected = false;
    QString trelloStatus;
    bool trelloConnected = false;
    QList<SchemaDriftStore::Entry> drift;
    QMap<QString, qint64> failureCounts;
};

// "2.3 (41)"; a missing part reads "?".
QString aboutVersionString(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
QString aboutNotionStatus(bool connected, const std::optional<QString>& workspaceName);
QString aboutTrelloStatus(bool connected, const std::optional<QString>& handle);
QList<AboutHealthRow> aboutHealthRows(const AboutFacts& facts);
// The plain-text diagnostics snapshot, lines joined by line feeds, none at the end.
QString aboutDiagnosticsSnapshot(const AboutFacts& facts);

// The About section: name and version, "Take the tour again", and the live health board
// with its copy button. Nothing is sent anywhere; the snapshot goes to the clipboard.
class AboutSettingsView final : public QWidget {
    Q_OBJECT

public:
    struct Dependencies {
        PersistenceHealthMonitor& health;
        SchemaDriftStore& drift;
        NotionTokenStore* notionTokens = nullptr;
        TrelloTokenStore* trelloTokens = nullptr;
        NetworkMonitor& network;
        Clock& clock;
        // The program's version and build number, when known.
        std::optional<QString> shortVersion = {};
        std::optional<QString> buildNumber = {};
        // The operating system as the snapshot names it.
        QString systemVersion = {};
        // Asks "Show the welcome tour again?"; true for "Show tour". A modal box by default.
        std::function<bool()> confirmTourReset = {};
        // Closes the settings window (when one is open).
        std::function<void()> closeSettingsWindow = {};
        // Clears the tour's flag and shows the wizard; none when no delegate runs.
        std::function<void()> resetOnboarding = {};
    };

    static constexpr std::chrono::milliseconds kCopiedFor{2000};

    explicit AboutSettingsView(Dependencies deps, QWidget* parent = nullptr);

    AboutFacts facts() const;
    bool didCopy() const { return m_didCopy; }
    void copyDiagnostics();
    void confirmTourReset();
    QAbstractButton* copyButton() const { return m_copy; }
    QAbstractButton* resetButton() const { return m_reset; }
    // The board as shown now.
    QList<AboutHealthRow> shownRows() const { return m_shownRows; }

private:
    void refresh();
    void setDidCopy(bool copied);

    Dependencies m_deps;
    bool m_didCopy = false;
    std::vector<Timeout> m_copyResets;
    QWidget* m_board = nullptr;
    QAbstractButton* m_copy = nullptr;
    QAbstractButton* m_reset = nullptr;
    QList<AboutHealthRow> m_shownRows;
};

} // namespace velled
