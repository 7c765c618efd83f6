// Whether a fetched page may replace the published one. A site that answers 200 with an empty
// page, or with a script's error message, must not take the home page down: such a page is
// refused before it is stored or uploaded, and the fetch counts as failed.
#pragma once

#include <cstdint>
#include <string>

#include "net/IdException.h"
#include "platform/Stream.h"

namespace velomaris {

// The rules beyond the one always on (a page that is empty or holds only blanks is refused).
// Texts are compared as bytes, GBK like the page; empty or 0: no such rule.
struct TPageGate {
    std::string mark;          // webmark: a text the page must contain ("</html>")
    std::string refuse;        // webrefuse: a text it must not contain ("Fatal error")
    std::int64_t minSize = 0;  // webminsize: its least size in bytes
};

// A fetched page that may not be published; the message names the rule ("the page is empty").
class EIdPageRefused : public EIdException {
public:
    using EIdException::EIdException;
};

// Reads the page from its start, in blocks, and raises EIdPageRefused for the first rule it
// breaks.
void CheckPublishable(TStream& page, const TPageGate& gate);

}  // namespace velomaris
