#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace velled {

// Shows a saved file selected in the file manager: the freedesktop FileManager1 D-Bus
// interface ("ShowItems"), or, where no file manager answers, the file's folder opened
// with the desktop's handler.
class FileManagerReveal {
public:
    using OpenFolder = std::function<void(const QUrl& folder)>;

    // `openFolder` replaces the desktop's handler (tests record it).
    static void reveal(const QString& path, OpenFolder openFolder = {});
    static QUrl folderOf(const QString& path);
};

} // namespace velled
