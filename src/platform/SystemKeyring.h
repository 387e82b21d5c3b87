#pragma once

#include "platform/KeyringBackend.h"

namespace velled {

// The desktop's keyring (Secret Service or KWallet) through QtKeychain.
//
// Without a session bus every call fails within milliseconds as Unavailable. With a
// keyring daemon a call may wait for an unlock or create-keyring prompt for as long as
// the user takes, and QtKeychain runs its jobs one at a time, so a pending prompt holds
// up every later call. Never wait for a call on the GUI thread.
class SystemKeyring final : public KeyringBackend {
public:
    QCoro::Task<KeyringReply> read(QString service, QString account) override;
    QCoro::Task<KeyringReply> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<KeyringReply> remove(QString service, QString account) override;
};

} // namespace velled
