#pragma once

// Another thread saving a file again and again as editors and our own writer do: each
// copy written beside it and renamed over it, so the path always names a whole file.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace velled::test {

class RenamesOver {
public:
    // Alternates the copies so each rename brings a new file.
    RenamesOver(const QString& path, QByteArray first, QByteArray second)
        : m_path(QFile::encodeName(path))
        , m_copies{std::move(first), std::move(second)}
    {
        m_thread = std::thread([this] {
            const QByteArray temp = m_path + ".renamed-over";
            for (int turn = 0; !m_stop.load(); ++turn) {
                const QByteArray& bytes = m_copies[turn % 2];
                const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0)
                    return;
                const bool whole = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
                ::close(fd);
                if (!whole || ::rename(temp.constData(), m_path.constData()) != 0)
                    return;
                m_renames.fetch_add(1);
            }
        });
    }
    ~RenamesOver()
    {
        m_stop.store(true);
        m_thread.join();
    }
    RenamesOver(const RenamesOver&) = delete;
    RenamesOver& operator=(const RenamesOver&) = delete;

    int renames() const { return m_renames.load(); }

private:
    const QByteArray m_path;
    const QByteArray m_copies[2];
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_renames{0};
    std::thread m_thread;
};

} // namespace velled::test
