#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace velled {

// Where an Obsidian task lives: a note below the vault and either its 0-based line
// index ("path#L12") or its block id ("path#^vl-…"). The one place that fixes the format.
struct ObsidianTaskRef {
    struct Line {
        qint64 index = 0;
        bool operator==(const Line&) const = default;
    };
    struct BlockId {
        QString id;
        bool operator==(const BlockId&) const = default;
    };
    using Identifier = std::variant<Line, BlockId>;

    QString relativePath;
    Identifier identifier;

    bool operator==(const ObsidianTaskRef&) const = default;

    bool isLine() const { return std::holds_alternative<Line>(identifier); }
    bool isBlockId() const { return std::holds_alternative<BlockId>(identifier); }
    std::optional<qint64> lineIndex() const;
    std::optional<QString> blockId() const;

    // Split at the last "#": "L" and a decimal integer, or "^" and the rest.
    static std::optional<ObsidianTaskRef> parse(QStringView text);
    static QString lineForm(const QString& relativePath, qint64 lineIndex);
    static QString blockForm(const QString& relativePath, const QString& blockId);
    QString toString() const;
};

size_t qHash(const ObsidianTaskRef& ref, size_t seed = 0);

} // namespace velled
