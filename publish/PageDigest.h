// The SHA-256 of a page, as lower-case hex: what the state file records of an upload, so that a
// later run can tell whether the page on disk is the one the server has.
#pragma once

#include <string>

#include "platform/Stream.h"

namespace velomaris {

// Reads the stream from its start to its end; the position is left at the end.
std::string Sha256Hex(TStream& stream);

}  // namespace velomaris
