#pragma once

// File modes bind root as they bind anyone: a read-only folder or a file of mode 000 stops
// it too. CI runs the tests as root, which passes over every mode; a test that makes a
// folder read-only or a file unreadable holds one of these while the program meets it.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velled::test {

// While it lives, this thread (the one the program's file calls run on) is without the
// capabilities that pass over file modes (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): their
// effective bits are cleared for the thread alone and set again after, as they stay
// permitted. For anyone but root it does nothing: the modes bind them already. A child
// process the thread starts gets its capabilities anew from exec.
class AsAnyUser {
public:
    AsAnyUser()
    {
        if (::geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0) {
            ADD_FAILURE() << "capget failed";
            return;
        }
        __user_cap_data_struct without[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            without[capability / 32].effective &= ~(1u << (capability % 32));
        m_cleared = ::syscall(SYS_capset, &header, without) == 0;
        EXPECT_TRUE(m_cleared) << "capset failed";
    }
    ~AsAnyUser()
    {
        if (!m_cleared)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        EXPECT_EQ(::syscall(SYS_capset, &header, m_saved), 0);
    }
    AsAnyUser(const AsAnyUser&) = delete;
    AsAnyUser& operator=(const AsAnyUser&) = delete;

private:
    __user_cap_data_struct m_saved[2] {};
    bool m_cleared = false;
};

} // namespace velled::test
