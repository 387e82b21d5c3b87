/*
 * Gives each kind of failed edit its message: fixed text for the writer's own failures, the
 * thrower's detail for fileSystem.
 */
#include "sources/obsidian/ObsidianFileError.h"

namespace velled {

// description() reads m_kind and m_detail, so both must stay declared before m_what. Storing the
// text lets what() return a pointer that is valid as long as the exception.
ObsidianFileError::ObsidianFileError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(description().toStdString())
{
}

QString ObsidianFileError::description() const
{
    switch (m_kind) {
    case Kind::lineOutOfRange:
        return QStringLiteral("Task line index out of range");
    case Kind::taskNotFound:
        return QStringLiteral("Task with that id was not found in the file");
    case Kind::emptyTitle:
        return QStringLiteral("Cannot create an empty task");
    case Kind::fileMissing:
        return QStringLiteral("The target Markdown file no longer exists");
    case Kind::unknown:
        return QStringLiteral("Unknown Obsidian file operation error");
    case Kind::outsideVault:
        return QStringLiteral("The note is not a Markdown file inside the vault");
    case Kind::notUtf8:
        return QStringLiteral("The note is not valid UTF-8 text");
    case Kind::keptChanging:
        return QStringLiteral("The note kept changing while it was being edited");
    case Kind::fileSystem:
        return m_detail;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind lacks a case.
    return m_detail;
}

} // namespace velled
