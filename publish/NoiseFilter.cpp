/*
 * Compiles a diffignore expression once with PCRE2, adds a match context that caps its work, and
 * removes every match from a text by walking the subject from left to right. The compiled code and
 * the context live together in TCompiled behind a unique pointer, so the header needs no PCRE2
 * types and both are freed together. IsValidNoisePattern uses the constructor itself as the test
 * and turns its exception into the reason.
 */
#include "publish/NoiseFilter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace velomaris {

namespace {

// Enough for any sensible expression over a page of many megabytes; a runaway backtracking
// expression stops here instead of running for minutes.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// The limits go into the match context, not the compiled code, so they hold for every call to
// Strip.
constexpr std::uint32_t kDepthLimit = 10'000;

// Gives the message for a PCRE2 error code, from compiling or from matching; a message longer than
// the buffer is cut to fit.
std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(code, buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
}

}  // namespace

struct TNoiseFilter::TCompiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    // If the constructor throws, the unique pointer built before its body still destroys this, so
    // code compiled without a context is freed too.
    ~TCompiled() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

TNoiseFilter::TNoiseFilter(const std::string& pattern) : compiled_(std::make_unique<TCompiled>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0,
                                    &error, &offset, nullptr);
    if (compiled_->code == nullptr) {
        throw EInvalidNoisePattern("diffignore is not a valid expression at offset " +
                                   std::to_string(offset) + ": " + ErrorText(error));
    }
    compiled_->context = pcre2_match_context_create(nullptr);
    if (compiled_->context == nullptr) {
        throw EInvalidNoisePattern("diffignore: out of memory");
    }
    pcre2_set_match_limit(compiled_->context, kMatchLimit);
    pcre2_set_depth_limit(compiled_->context, kDepthLimit);
}

TNoiseFilter::~TNoiseFilter() = default;

std::string TNoiseFilter::Strip(std::string_view text) const {
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
    if (match == nullptr) {
        throw EInvalidNoisePattern("diffignore: out of memory");
    }
    std::string kept;
    kept.reserve(text.size());
    std::size_t from = 0;
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    // The bound is "<=" so that an expression matching empty text can also match at the very end.
    // For example, "\d" over "a1b" matches 1..2, keeps "a" and moves from to 2. The next search
    // finds nothing, and the tail "b" is appended after the loop, giving "ab".
    while (from <= text.size()) {
        const int rc =
            pcre2_match(compiled_->code, subject, text.size(), from, 0, match, compiled_->context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        // Any other negative code, such as the match or depth limit being reached, frees the match
        // data and ends the strip with an exception.
        if (rc < 0) {
            pcre2_match_data_free(match);
            throw EInvalidNoisePattern("diffignore could not be matched: " + ErrorText(rc));
        }
        const PCRE2_SIZE* span = pcre2_get_ovector_pointer(match);
        kept.append(text.substr(from, span[0] - from));
        if (span[1] == span[0]) {
            // An empty match removes nothing; step over one byte so the search moves on.
            if (span[0] < text.size()) {
                kept.push_back(text[span[0]]);
            }
            from = span[0] + 1;
        } else {
            from = span[1];
        }
    }
    if (from < text.size()) {
        kept.append(text.substr(from));
    }
    pcre2_match_data_free(match);
    return kept;
}

bool IsValidNoisePattern(const std::string& pattern, std::string& why) {
    try {
        TNoiseFilter filter(pattern);
        return true;
    } catch (const EInvalidNoisePattern& e) {
        why = e.Message();
        return false;
    }
}

}  // namespace velomaris
