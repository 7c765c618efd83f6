/*
 * Resolves a reference against a base address as RFC 3986 section 5 does, working on raw bytes.
 * Both addresses are split into five optional parts, and the target takes each part from the
 * reference or the base depending on which parts the reference has. Dot segments are then removed
 * from the target's path, and the parts are joined again.
 */
#include "browser/BrowserAddress.h"

#include <optional>

#include "platform/Text.h"

namespace velomaris {

namespace {

// The five parts of RFC 3986 section 3; a missing part differs from an empty one. The
// delimiters searched for are all below 0x40, so none of them can be the second byte of a
// GBK character.
struct UriParts {
    // Set only when a valid scheme is followed by ':'. For example, "mailto:x" gives "mailto",
    // while "a/b:c" gives none because '/' comes before the colon.
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// A scheme starts with a letter and goes on with letters, digits, '+', '-' or '.'. So "1http:x"
// has no scheme and stays whole in the path.
bool IsSchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Splits as the regular expression of RFC 3986 appendix B does.
UriParts Split(std::string_view text) {
    UriParts parts;
    const size_t colon = text.find_first_of(":/?#");
    // The first of ":/?#" must be a ':' that is not the first byte. A colon after a path, query or
    // fragment delimiter therefore never makes a scheme.
    if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        bool valid = true;
        for (size_t i = 0; i < colon && valid; ++i) {
            valid = IsSchemeChar(text[i], i == 0);
        }
        if (valid) {
            parts.scheme = std::string(text.substr(0, colon));
            text.remove_prefix(colon + 1);
        }
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const size_t end = text.find_first_of("/?#");
        parts.authority = std::string(text.substr(0, end));
        // With no further delimiter, the whole rest is authority and the path stays empty.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    // The fragment is cut before the query because a '?' after '#' belongs to the fragment:
    // "p#a?b" gives fragment "a?b" and no query.
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    const size_t question = text.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    parts.path = std::string(text);
    return parts;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string input) {
    std::string output;
    auto dropLastSegment = [&output] {
        const size_t last = output.rfind('/');
        output.erase(last == std::string::npos ? 0 : last);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            // Erasing two bytes keeps the leading '/', so "/./b" becomes "/b".
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.erase(0, 3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Moves the first segment, with its leading '/', up to the next '/'. Example:
            // "/a/b/../c" gives output "/a", then "/a/b"; then "/../c" becomes "/c" and drops
            // "/b", leaving "/a/c".
            const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            const size_t length = next == std::string::npos ? input.size() : next;
            output.append(input, 0, length);
            input.erase(0, length);
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
std::string MergePaths(const UriParts& base, const std::string& reference) {
    if (base.authority && base.path.empty()) {
        return "/" + reference;
    }
    // Keeps the base path up to and including its last '/': base "/d/p.html" with "i.png" gives
    // "/d/i.png". A base path with no '/' keeps nothing.
    const size_t slash = base.path.rfind('/');
    return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) +
           reference;
}

// RFC 3986 section 5.3.
std::string Recompose(const UriParts& parts) {
    std::string result;
    if (parts.scheme) {
        result += *parts.scheme + ":";
    }
    if (parts.authority) {
        result += "//" + *parts.authority;
    }
    result += parts.path;
    if (parts.query) {
        result += "?" + *parts.query;
    }
    if (parts.fragment) {
        result += "#" + *parts.fragment;
    }
    return result;
}

}  // namespace

std::string ResolveReference(std::string_view base, std::string_view reference) {
    // Only the reference is trimmed; the base is split as given.
    const std::string trimmed = Trim(reference);
    const UriParts r = Split(trimmed);
    const UriParts b = Split(base);
    UriParts t;
    // RFC 3986 section 5.2.2 (strict: a scheme in the reference always makes it absolute).
    if (r.scheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.query = r.query;
        } else {
            // An empty reference path, as in "?q" or "#f" alone, keeps the base path, and also the
            // base query unless the reference brings its own.
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : MergePaths(b, r.path));
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    // The fragment always comes from the reference, so a base fragment never carries over.
    t.fragment = r.fragment;
    return Recompose(t);
}

std::string WithoutFragment(std::string_view address) {
    // With no '#', find gives npos and substr keeps the whole address.
    return std::string(address.substr(0, address.find('#')));
}

}  // namespace velomaris
