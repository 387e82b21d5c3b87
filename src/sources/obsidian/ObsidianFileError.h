#pragma once

#include <QString>

#include <exception>
#include <string>

namespace velled {

// A failed vault edit. The writer's own failures carry fixed descriptions; failures of
// the file system carry the system's text.
class ObsidianFileError : public std::exception {
public:
    enum class Kind {
        lineOutOfRange,
        taskNotFound,
        emptyTitle,
        fileMissing,
        unknown,
        outsideVault,
        notUtf8,
        keptChanging,
        fileSystem,
    };

    explicit ObsidianFileError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ObsidianFileError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    QString m_detail;
    std::string m_what;
};

} // namespace velled
