// An ordinary local user for tests about permissions and exclusive use: a
// process running as root passes every permission check and the terminal's
// exclusive mode, so those behaviours can only be seen as someone else.
// Created on first use when the tests run as root; tests skip without it.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvex::test {

struct TestUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

inline constexpr const char* kTestUserName = "tarvextest";

// The test user, created when missing (root only). Nothing when the tests
// do not run as root or the user cannot be created.
inline std::optional<TestUser> EnsureTestUser() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    if (::getpwnam(kTestUserName) == nullptr) {
        const std::string command = std::string("useradd -m ") + kTestUserName + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status) || ::getpwnam(kTestUserName) == nullptr) {
            return std::nullopt;
        }
    }
    const passwd* entry = ::getpwnam(kTestUserName);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return TestUser{entry->pw_uid, entry->pw_gid, kTestUserName};
}

// In a child process after fork(): becomes `user` for good. False when the
// switch failed (the child should then exit).
inline bool BecomeUser(const TestUser& user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0 &&
           ::geteuid() == user.uid;
}

}  // namespace tarvex::test
