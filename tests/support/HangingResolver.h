// A name server that does not answer: while it lives, every lookup of a name (not of a literal)
// blocks until the test ends it. Each blocked lookup then answers "no such name" and its thread
// ends, so no lookup outlives the test.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/IdStack.h"

namespace velomaris {

class HangingResolver {
public:
    HangingResolver() {
        SetHostResolverForTesting([state = state_](const std::string&) {
            std::unique_lock<std::mutex> lock(state->lock);
            ++state->started;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
            --state->started;
            state->changed.notify_all();
            return std::vector<std::string>{};
        });
    }
    ~HangingResolver() {
        SetHostResolverForTesting(nullptr);
        std::unique_lock<std::mutex> lock(state_->lock);
        state_->released = true;
        state_->changed.notify_all();
        state_->changed.wait(lock, [&] { return state_->started == 0; });
    }
    HangingResolver(const HangingResolver&) = delete;
    HangingResolver& operator=(const HangingResolver&) = delete;

    // How many lookups are blocked now.
    int Blocked() const {
        std::lock_guard<std::mutex> lock(state_->lock);
        return state_->started;
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable changed;
        int started = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velomaris
