#pragma once

#include "files/KeyringBackend.h"

#include <memory>

namespace velled {

// The desktop's keyring (Secret Service or KWallet) through QtKeychain, in the service
// module, which is opened with the first call rather than as the program starts.
//
// Without a session bus every call fails within milliseconds as Unavailable. With a
// keyring daemon a call may wait for an unlock or create-keyring prompt for as long as
// the user takes, and QtKeychain runs its jobs one at a time, so a pending prompt holds
// up every later call. Never wait for a call on the GUI thread.
class SystemKeyring final : public KeyringBackend {
public:
    SystemKeyring();
    ~SystemKeyring() override;

    QCoro::Task<KeyringReply> read(QString service, QString account) override;
    QCoro::Task<KeyringReply> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<KeyringReply> remove(QString service, QString account) override;

private:
    // Nothing when the module is missing.
    KeyringBackend* backend();

    std::unique_ptr<KeyringBackend> m_backend;
    bool m_tried = false;
};

} // namespace velled
