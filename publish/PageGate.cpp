/*
 * Applies a page gate in one pass over the stream. Each block is tested for blanks and fed to one
 * TTextSearch for webmark and one for webrefuse. The verdicts are checked afterwards in a fixed
 * order (blanks, size, mark, refuse), so the first broken rule names the refusal.
 */
#include "publish/PageGate.h"

#include <string_view>

namespace velomaris {

namespace {

// Looks for a text in a stream read block by block; a match may span two blocks.
class TTextSearch {
public:
    explicit TTextSearch(std::string_view needle) : needle_(needle) {}

    void Feed(std::string_view block) {
        // An empty needle never counts as found; CheckPublishable tests those rules only when
        // their text is set.
        if (found_ || needle_.empty()) {
            return;
        }
        tail_.append(block);
        if (tail_.find(needle_) != std::string::npos) {
            found_ = true;
            return;
        }
        // Only the last needle-1 bytes can begin a match that the next block completes.
        if (tail_.size() >= needle_.size()) {
            // With "</html>" (7 bytes), a block ending in "</ht" leaves at most its last 6 bytes,
            // so "ml>" in the next block completes the match. The buffer therefore holds at most
            // one block plus needle-1 bytes.
            tail_.erase(0, tail_.size() - (needle_.size() - 1));
        }
    }
    bool Found() const { return found_; }

private:
    std::string_view needle_;
    std::string tail_;
    bool found_ = false;
};

}  // namespace

void CheckPublishable(TStream& page, const TPageGate& gate) {
    page.SetPosition(0);
    TTextSearch mark(gate.mark);
    TTextSearch refuse(gate.refuse);
    bool blankOnly = true;
    char block[65536];
    for (;;) {
        const std::int64_t n = page.Read(block, sizeof block);
        if (n <= 0) {
            break;
        }
        const std::string_view text(block, static_cast<std::size_t>(n));
        for (std::size_t i = 0; blankOnly && i < text.size(); ++i) {
            // Bytes up to 32 (space and control characters) count as blank. Once a higher byte is
            // seen, this scan stops for the rest of the page.
            blankOnly = static_cast<unsigned char>(text[i]) <= 32;
        }
        mark.Feed(text);
        refuse.Feed(text);
    }
    // Rewound so the caller can store or upload the page from its start.
    page.SetPosition(0);
    const std::int64_t size = page.Size();
    if (blankOnly) {
        throw EIdPageRefused(size == 0 ? "the page is empty"
                                       : "the page is empty (it holds only " +
                                             std::to_string(size) + " blanks)");
    }
    if (gate.minSize > 0 && size < gate.minSize) {
        throw EIdPageRefused("the page has " + std::to_string(size) +
                             " bytes, fewer than webminsize " + std::to_string(gate.minSize));
    }
    if (!gate.mark.empty() && !mark.Found()) {
        throw EIdPageRefused("the page does not contain webmark \"" + gate.mark + "\"");
    }
    if (!gate.refuse.empty() && refuse.Found()) {
        throw EIdPageRefused("the page contains webrefuse \"" + gate.refuse + "\"");
    }
}

}  // namespace velomaris
