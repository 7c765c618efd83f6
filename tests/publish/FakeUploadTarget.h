// An upload target that keeps what it receives in memory and fails when a test tells it to: the
// publishing pipeline's steps can then be watched with no server and no window.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "net/IdException.h"
#include "publish/UploadTarget.h"

namespace velomaris {

class FakeUploadTarget : public TUploadTarget {
public:
    // The next login or upload raises this failure instead of working; each is used once.
    std::deque<std::function<void()>> loginFailures;
    std::deque<std::function<void()>> uploadFailures;
    // DeadSessionReason's answer.
    std::string deadReason;

    int logins = 0;
    int uploads = 0;
    bool open = false;
    // Remote name -> the bytes of its last upload.
    std::map<std::string, std::string> files;

    void Login() override {
        ++logins;
        open = false;
        if (!loginFailures.empty()) {
            auto fail = std::move(loginFailures.front());
            loginFailures.pop_front();
            fail();
        }
        open = true;
        deadReason.clear();
    }
    void Upload(TStream& page, const std::string& remoteName) override {
        ++uploads;
        if (!uploadFailures.empty()) {
            auto fail = std::move(uploadFailures.front());
            uploadFailures.pop_front();
            fail();
        }
        page.SetPosition(0);
        std::string bytes(static_cast<std::size_t>(page.Size()), '\0');
        bytes.resize(static_cast<std::size_t>(page.Read(bytes.data(), page.Size())));
        files[remoteName] = bytes;
    }
    std::string DeadSessionReason() override { return deadReason; }
    bool IsConnectionFailure(const std::exception& failure) const override {
        return dynamic_cast<const EIdSocketError*>(&failure) != nullptr;
    }
    void Close() override { open = false; }
    std::string Protocol() const override { return "FAKE"; }
    std::string Describe() const override { return "tester at fake"; }
    std::string RemotePath(const std::string& remoteName) const override {
        return "site/" + remoteName;
    }
};

inline std::function<void()> ConnectionReset() {
    return [] { throw EIdSocketError(10054, "Socket Error # 10054\r\nConnection reset by peer."); };
}
inline std::function<void()> Refused550() {
    return [] { throw EIdProtocolReplyError(550, "Permission denied."); };
}

}  // namespace velomaris
