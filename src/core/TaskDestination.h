#pragma once

#include <QMetaType>
#include <QString>

#include <optional>
#include <variant>

namespace velled {

// Where a typed task or a follow-up is created. Equality covers every field, names
// included; the storage key (ids only) is what is remembered and what identifies a row
// in the pickers.
struct TaskDestination {
    enum class Kind { local, notion, notionPage, reminders, trello, obsidianDaily };

    struct Local {
        bool operator==(const Local&) const = default;
    };
    struct Notion {
        QString databaseId;
        QString databaseName;
        bool operator==(const Notion&) const = default;
    };
    struct NotionPage {
        QString pageId;
        QString pageTitle;
        bool operator==(const NotionPage&) const = default;
    };
    struct Reminders {
        QString listIdentifier;
        QString listTitle;
        bool operator==(const Reminders&) const = default;
    };
    struct Trello {
        QString boardId;
        QString boardName;
        QString listId;
        QString listName;
        bool operator==(const Trello&) const = default;
    };
    struct ObsidianDaily {
        QString vaultName;
        bool operator==(const ObsidianDaily&) const = default;
    };

    using Value = std::variant<Local, Notion, NotionPage, Reminders, Trello, ObsidianDaily>;

    Value value;

    TaskDestination() = default;
    TaskDestination(Local v) : value(v) {}
    TaskDestination(Notion v) : value(std::move(v)) {}
    TaskDestination(NotionPage v) : value(std::move(v)) {}
    TaskDestination(Reminders v) : value(std::move(v)) {}
    TaskDestination(Trello v) : value(std::move(v)) {}
    TaskDestination(ObsidianDaily v) : value(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool isLocal() const { return kind() == Kind::local; }

    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }

    // "local", "notion:<db>", "notion-page:<page>", "reminders:<list>",
    // "trello:<board>|<list>", "obsidian-daily".
    QString storageKey() const;
    // The text the pickers show ("Trello · Launch / Doing").
    QString displayLabel() const;

    bool operator==(const TaskDestination&) const = default;
};

size_t qHash(const TaskDestination& destination, size_t seed = 0) noexcept;

// A storage key split into its kind and the text after the kind's prefix. Names are
// never part of a key: they are looked up again in the configuration.
struct DestinationKey {
    TaskDestination::Kind kind = TaskDestination::Kind::local;
    QString payload;

    bool operator==(const DestinationKey&) const = default;
};

// Exact, case-sensitive: "Local" or "obsidian-daily " is no key.
std::optional<DestinationKey> parseDestinationKey(const QString& key);

} // namespace velled

Q_DECLARE_METATYPE(velled::TaskDestination)
