#include "publish/PublishEvents.h"

#include <algorithm>

namespace velomaris {

void TPublishEvents::Subscribe(TPublishListener& listener) {
    listeners_.push_back(&listener);
}

void TPublishEvents::Unsubscribe(TPublishListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener),
                     listeners_.end());
}

void TPublishEvents::Emit(const TPublishEvent& event) const {
    // A listener may unsubscribe while it is told: walk a copy.
    const std::vector<TPublishListener*> listeners = listeners_;
    for (TPublishListener* listener : listeners) {
        listener->OnPublishEvent(event);
    }
}

}  // namespace velomaris
