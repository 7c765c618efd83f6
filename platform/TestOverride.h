// A value a test may put in place of what the program would find for itself (the program
// directory, the executable's path), guarded for use from any thread. The program never sets
// one; a test sets it through a scope that restores the previous value when it goes.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace velomaris {

template <class T>
class TTestOverride {
public:
    // The value a test put in place, if any.
    std::optional<T> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

    // Puts value in place for as long as it lives, then brings back what was there before.
    class TScope {
    public:
        TScope(TTestOverride& hook, T value)
            : hook_(hook), previous_(hook.Exchange(std::move(value))) {}
        ~TScope() { hook_.Exchange(std::move(previous_)); }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TTestOverride& hook_;
        std::optional<T> previous_;
    };

private:
    std::optional<T> Exchange(std::optional<T> value) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(value_, std::move(value));
    }

    mutable std::mutex mutex_;
    std::optional<T> value_;
};

}  // namespace velomaris
