// What the differential update leaves out when it compares two versions of a page: the parts of
// a dynamic page that change on every request (a time, a token, a nonce) and would otherwise
// make every period upload. A PCRE2 expression over the page's bytes (GBK; UTF-8 mode off),
// with bounded match work, so a careless expression cannot hold the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace velomaris {

// An expression PCRE2 does not accept; the message says where and why.
class EInvalidNoisePattern : public Exception {
public:
    using Exception::Exception;
};

class TNoiseFilter {
public:
    // Raises EInvalidNoisePattern for an expression PCRE2 refuses.
    explicit TNoiseFilter(const std::string& pattern);
    ~TNoiseFilter();
    TNoiseFilter(const TNoiseFilter&) = delete;
    TNoiseFilter& operator=(const TNoiseFilter&) = delete;

    // The text without the expression's matches. A match that needs more work than the bound
    // allows raises EInvalidNoisePattern, so the comparison fails rather than hangs.
    std::string Strip(std::string_view text) const;

private:
    struct TCompiled;
    std::unique_ptr<TCompiled> compiled_;
};

// Whether the expression is one PCRE2 accepts; the reason goes to why otherwise.
bool IsValidNoisePattern(const std::string& pattern, std::string& why);

}  // namespace velomaris
