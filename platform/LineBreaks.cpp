/*
 * Normalises line breaks to CR LF piece by piece and compares or copies the normalised text
 * without holding it whole in memory. TLineBreakNormalizer carries one flag across pieces so a CR
 * LF split between pieces is kept as one break. TNormalizedReader reads fixed-size blocks from a
 * stream and passes each through its normaliser. SameText, FirstDifference and CopyText pull
 * pieces from readers until an empty piece marks the end.
 */
#include "platform/LineBreaks.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace velomaris {

namespace {

// Compares two texts that arrive in pieces of unrelated sizes.
bool SamePieces(const std::function<std::string_view()>& nextA,
                const std::function<std::string_view()>& nextB) {
    // Each pass compares as many bytes as both current pieces hold and refills whichever runs out.
    // For pieces "ab","c" against "abc", the first pass compares 2 bytes, the next compares "c"
    // with "c", and then both are empty, so the result is true. If one text ends first, the result
    // is false.
    std::string_view a = nextA();
    std::string_view b = nextB();
    while (!a.empty() && !b.empty()) {
        const std::size_t n = std::min(a.size(), b.size());
        if (std::memcmp(a.data(), b.data(), n) != 0) {
            return false;
        }
        a.remove_prefix(n);
        b.remove_prefix(n);
        if (a.empty()) {
            a = nextA();
        }
        if (b.empty()) {
            b = nextB();
        }
    }
    return a.empty() && b.empty();
}

}  // namespace

void TLineBreakNormalizer::Append(std::string_view piece, std::string& out) {
    if (piece.empty()) {
        return;
    }
    const char* p = piece.data();
    const char* const end = p + piece.size();
    // This LF completes the CR that ended the previous piece, whose CR LF is already written.
    if (afterCr_ && *p == '\n') {
        ++p;
    }
    afterCr_ = false;
    // The runs between line breaks are copied whole: pages are mostly such runs.
    const char* cr = nullptr;
    const char* lf = nullptr;
    while (p != end) {
        // Found positions are kept until p moves past them, so each memchr runs again only when
        // its hit has been used. For "a\r\nb", the CR at 1 and the LF at 2 are found once, "a" and
        // CR LF are written, the LF is skipped, and both searches then reach the end.
        if (cr == nullptr || cr < p) {
            cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
            if (cr == nullptr) {
                cr = end;
            }
        }
        if (lf == nullptr || lf < p) {
            lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (lf == nullptr) {
                lf = end;
            }
        }
        const char* brk = std::min(cr, lf);
        out.append(p, static_cast<size_t>(brk - p));
        if (brk == end) {
            break;
        }
        out += "\r\n";
        p = brk + 1;
        if (*brk == '\r') {
            // A CR at the end of a piece cannot see whether a LF follows, so the flag defers the
            // decision to the next piece.
            if (p == end) {
                afterCr_ = true;
            } else if (*p == '\n') {
                ++p;
            }
        }
    }
}

TNormalizedReader::TNormalizedReader(TStream& source, std::size_t blockSize)
    : source_(source), block_(std::max<std::size_t>(blockSize, 1), '\0') {}

std::string_view TNormalizedReader::Next() {
    piece_.clear();
    // A block that is a lone LF completing a CR LF gives nothing: read on.
    while (piece_.empty()) {
        const std::int64_t n =
            source_.Read(block_.data(), static_cast<std::int64_t>(block_.size()));
        // A zero or negative read ends the text, and the empty piece signals the end to callers.
        if (n <= 0) {
            break;
        }
        normalizer_.Append(std::string_view(block_.data(), static_cast<size_t>(n)), piece_);
    }
    return piece_;
}

bool SameText(TNormalizedReader& a, TNormalizedReader& b) {
    return SamePieces([&a] { return a.Next(); }, [&b] { return b.Next(); });
}

bool SameText(TNormalizedReader& a, std::string_view text) {
    // The whole text is handed over once; every later call returns empty, which marks the end.
    bool given = false;
    return SamePieces([&a] { return a.Next(); },
                      [&given, text] {
                          const std::string_view piece = given ? std::string_view() : text;
                          given = true;
                          return piece;
                      });
}

void CopyText(TNormalizedReader& from, TStream& to) {
    for (std::string_view piece = from.Next(); !piece.empty(); piece = from.Next()) {
        to.Write(piece.data(), static_cast<std::int64_t>(piece.size()));
    }
}

namespace {

// One byte at a time over a reader's pieces.
class TByteCursor {
public:
    explicit TByteCursor(TNormalizedReader& reader) : reader_(reader) {}

    // The next byte, or -1 at the end.
    int Peek() {
        // ended_ latches the end so the reader is not asked again once it returned empty.
        while (at_ == piece_.size()) {
            if (ended_) {
                return -1;
            }
            piece_ = reader_.Next();
            at_ = 0;
            ended_ = piece_.empty();
        }
        return static_cast<unsigned char>(piece_[at_]);
    }
    void Skip() { ++at_; }

    // What follows, up to the line's end, at most count bytes.
    std::string RestOfLine(std::size_t count) {
        std::string rest;
        for (int c = Peek(); c >= 0 && c != '\r' && c != '\n' && rest.size() < count; c = Peek()) {
            rest.push_back(static_cast<char>(c));
            Skip();
        }
        return rest;
    }

private:
    TNormalizedReader& reader_;
    std::string_view piece_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

}  // namespace

std::optional<TTextDifference> FirstDifference(TNormalizedReader& oldText,
                                               TNormalizedReader& newText) {
    constexpr std::size_t kBefore = 40;
    constexpr std::size_t kAfter = 80;
    TByteCursor oldBytes(oldText);
    TByteCursor newBytes(newText);
    TTextDifference difference;
    for (;;) {
        const int a = oldBytes.Peek();
        const int b = newBytes.Peek();
        // A mismatch includes one text ending first, where Peek gives -1 against a byte.
        if (a != b) {
            difference.oldAfter = oldBytes.RestOfLine(kAfter);
            difference.newAfter = newBytes.RestOfLine(kAfter);
            return difference;
        }
        if (a < 0) {
            return std::nullopt;
        }
        // Normalised text breaks only as CR LF, so counting LFs counts lines. The CR is kept out
        // of the context.
        if (a == '\n') {
            ++difference.line;
            difference.before.clear();
        } else if (a != '\r') {
            difference.before.push_back(static_cast<char>(a));
            // Only the last 40 bytes of the line are kept.
            if (difference.before.size() > kBefore) {
                difference.before.erase(0, difference.before.size() - kBefore);
            }
        }
        oldBytes.Skip();
        newBytes.Skip();
    }
}

}  // namespace velomaris
