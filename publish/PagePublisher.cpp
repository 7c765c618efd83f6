/*
 * Carries one page from the web to the upload target. Fetch downloads it through TIdHTTP and
 * checks it with the page gate. FetchAndStore or FetchAndCompare keep it as the local page file,
 * and Upload sends the stored file through the TUploadTarget. page_ holds the open stored page
 * between calls, uploadPending_ marks a stored page not yet sent, and loggedIn_ permits one new
 * login and retry in Upload. Failed logs each failure and keeps it in lastFailure_ until an upload
 * succeeds.
 */
#include "publish/PagePublisher.h"

#include "net/IdException.h"
#include "net/NetworkLimits.h"
#include "platform/Files.h"
#include "platform/LineBreaks.h"
#include "platform/Log.h"
#include "platform/LossyText.h"
#include "publish/NoiseFilter.h"
#include "publish/PageDigest.h"
#include "settings/PageFileName.h"

namespace velomaris {

std::string DescribeNetworkFailure(const std::exception& failure) {
    // A protocol reply keeps its numeric code in the text, as "EIdProtocolReplyError: 550 ...";
    // other failures use the general description.
    if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&failure)) {
        return "EIdProtocolReplyError: " + std::to_string(reply->ReplyCode()) + " " +
               reply->Message();
    }
    return DescribeFailure(failure);
}

TPagePublisher::TPagePublisher(TIdHTTP& http, TUploadTarget& target, const Clock& clock)
    : http_(http), target_(target), clock_(clock) {
    // Both the silence between reads and the whole fetch are bounded by limits from
    // net/NetworkLimits.h.
    http_.SetReadTimeout(limits::kReadSilenceMs);
    http_.OperationTimeout = limits::kFetchDeadlineMs;
}

void TPagePublisher::SetSource(TPageSource source) {
    // Another page name or directory names other files: the held page is not theirs.
    if (source.name != source_.name || source.directory != source_.directory) {
        page_.reset();
    }
    source_ = std::move(source);
    // An expression that cannot be used is reported now, when the settings are read.
    NoiseFilter();
}

void TPagePublisher::LogIn() {
    // Cleared first, so a failed login leaves it false; Upload then neither checks the session nor
    // retries.
    loggedIn_ = false;
    try {
        target_.Login();
    } catch (const std::exception& e) {
        Failed(target_.Protocol() + " login failed: " + DescribeNetworkFailure(e));
        throw;
    }
    loggedIn_ = true;
    LogEvent(target_.Protocol() + " login: " + target_.Describe());
}

void TPagePublisher::LogInAgain(const std::string& reason) {
    LogEvent(target_.Protocol() + ": logging in again (" + reason + ")");
    try {
        target_.Login();
    } catch (const std::exception& e) {
        Failed(target_.Protocol() + " login again failed: " + DescribeNetworkFailure(e));
        throw;
    }
    LogEvent(target_.Protocol() + " login: " + target_.Describe());
}

bool TPagePublisher::PageNamePublishable() {
    if (IsPlainFileName(source_.name)) {
        return true;
    }
    Failed("page name refused, it is not a plain file name: " + source_.name);
    return false;
}

std::string TPagePublisher::RemoteName() const {
    if (!IsPlainFileName(source_.name)) {
        throw Exception("The page name is not a plain file name");
    }
    // Name "index" gives "index.html". The check repeats here because every local and remote path
    // built from the name goes through this method.
    return source_.name + ".html";
}

std::string TPagePublisher::LocalPageFile() const {
    // Plain concatenation: the directory text must already end with its separator.
    return source_.directory + RemoteName();
}

void TPagePublisher::Fetch(TStream& into) {
    // The body goes straight to disk as it arrives; the file takes its place only once the
    // whole body is there, so a failed fetch leaves the previous file as it was.
    const Clock::TimePoint start = clock_.Now();
    try {
        http_.GetToStream(source_.address, into);
    } catch (const std::exception& e) {
        Failed("fetch " + source_.address + " failed: " + DescribeNetworkFailure(e));
        throw;
    }
    LogEvent("fetch " + source_.address + ": HTTP " + std::to_string(http_.ResponseCode()) + ", " +
             std::to_string(into.Size()) + " bytes, " + std::to_string(clock_.Now() - start) +
             " ms");
    // The gate runs on the fully received body, before the caller commits it, so a refused page
    // never replaces the stored one.
    try {
        CheckPublishable(into, source_.gate);
    } catch (const EIdPageRefused& e) {
        Failed("page refused, nothing stored or uploaded: " + e.Message());
        throw;
    }
}

void TPagePublisher::FetchAndStore() {
    try {
        auto page =
            std::make_unique<TReplacingFileStream>(LocalPageFile(), 0644, TReplacement::Durable);
        Fetch(*page);
        // page_ changes only after the commit, so on any failure the previously held page and
        // uploadPending_ stay as they were.
        page->CommitAndKeepOpen();
        page_ = std::move(page);
    } catch (const EStreamError& e) {
        // Making, writing or flushing the page file (a fetch failure is logged as such).
        Failed("storing the page failed: " + DescribeFailure(e));
        throw;
    }
    uploadPending_ = true;
}

namespace {

// A normalised text read whole.
std::string NormalizedText(TStream& stream) {
    stream.SetPosition(0);
    TNormalizedReader reader(stream);
    std::string text;
    // An empty piece marks the end of the normalised text.
    for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
        text.append(piece);
    }
    return text;
}

std::optional<TTextDifference> DifferenceOf(const std::string& oldText,
                                            const std::string& newText) {
    TMemoryStream oldStream(oldText);
    TMemoryStream newStream(newText);
    TNormalizedReader oldReader(oldStream);
    TNormalizedReader newReader(newStream);
    return FirstDifference(oldReader, newReader);
}

}  // namespace

const TNoiseFilter* TPagePublisher::NoiseFilter() {
    // The cached filter is rebuilt only when the expression differs from the one it was built
    // from; an empty expression leaves filter_ null.
    if (source_.diffIgnore != filterPattern_) {
        filterPattern_ = source_.diffIgnore;
        filter_.reset();
        if (!filterPattern_.empty()) {
            try {
                filter_ = std::make_unique<TNoiseFilter>(filterPattern_);
            } catch (const EInvalidNoisePattern& e) {
                // Reported once for each expression; the comparison then takes the whole text.
                LogEvent("diffignore is not used: " + e.Message());
            }
        }
    }
    return filter_.get();
}

TPagePublisher::TCompared TPagePublisher::FetchAndCompare(const std::string& firstRunText) {
    // The fetched copy is only read right here, after this fetch has written it, so it need not
    // wait for the disk; the page file must.
    TReplacingFileStream fetched(source_.fetchFile, 0644, TReplacement::Scratch);
    Fetch(fetched);
    fetched.CommitAndKeepOpen();

    const std::string pageFile = LocalPageFile();
    // The outcome starts as Unchanged. A missing page file marks a first run, and firstRunText is
    // then the old text the fetched page is compared with.
    TCompared compared{TComparison::Unchanged, !FileExists(pageFile), std::nullopt};
    std::unique_ptr<TStream> stored;
    if (compared.firstRun) {
        stored = std::make_unique<TMemoryStream>(firstRunText);
    } else {
        stored = std::make_unique<TFileStream>(pageFile, TFileMode::fmOpenRead);
    }
    if (const TNoiseFilter* filter = NoiseFilter()) {
        // The noise is left out of what is compared, never out of what is stored or sent.
        const std::string oldText = filter->Strip(NormalizedText(*stored));
        const std::string newText = filter->Strip(NormalizedText(fetched));
        if (oldText != newText) {
            compared.difference = DifferenceOf(oldText, newText);
        }
    } else {
        // Compared as the text buffers would hold them, without loading either page whole.
        TNormalizedReader newText(fetched);
        TNormalizedReader oldText(*stored);
        // SameText consumes both readers, so after a mismatch both streams are rewound and read
        // again to find the first difference.
        if (!SameText(oldText, newText)) {
            stored->SetPosition(0);
            fetched.SetPosition(0);
            TNormalizedReader oldAgain(*stored);
            TNormalizedReader newAgain(fetched);
            compared.difference = FirstDifference(oldAgain, newAgain);
        }
    }
    // The stored page is closed before its file is replaced below.
    stored.reset();
    if (compared.difference) {
        // The page file holds the fetched text as the text buffers hold it: CR LF breaks.
        fetched.SetPosition(0);
        TNormalizedReader text(fetched);
        auto page = std::make_unique<TReplacingFileStream>(pageFile);
        CopyText(text, *page);
        page->CommitAndKeepOpen();
        page_ = std::move(page);
        uploadPending_ = true;
        compared.outcome = TComparison::Changed;
    } else if (uploadPending_ || !StoredPageIsLastUpload()) {
        uploadPending_ = true;
        compared.outcome = TComparison::NotUploadedYet;
    }
    return compared;
}

TStream& TPagePublisher::StoredPage() {
    // Opened lazily and kept in page_ until SetSource changes the name or directory, or a new page
    // replaces it.
    if (!page_) {
        page_ = std::make_unique<TFileStream>(LocalPageFile(), TFileMode::fmOpenRead);
    }
    return *page_;
}

void TPagePublisher::UploadOnce(TStream& page, const std::string& remoteName) {
    // Worked out before the upload so that a failure message can name the remote path.
    const std::string remote = target_.RemotePath(remoteName);
    const Clock::TimePoint start = clock_.Now();
    try {
        target_.Upload(page, remoteName);
    } catch (const std::exception& e) {
        Failed("upload of " + remote + " failed: " + DescribeNetworkFailure(e));
        throw;
    }
    LogEvent("uploaded " + std::to_string(page.Size()) + " bytes to " + remote + " in " +
             std::to_string(clock_.Now() - start) + " ms");
    lastFailure_.clear();
    if (events_ != nullptr) {
        TPublishEvent event;
        event.kind = TPublishEventKind::Uploaded;
        event.utcMs = clock_.UtcNowMs();
        event.mode = mode_;
        event.bytes = page.Size();
        // Sha256Hex reads the page again from its start, so the event records the hash of the
        // whole stored page.
        event.sha256 = Sha256Hex(page);
        event.where = Where(remoteName);
        events_->Emit(event);
    }
}

std::string TPagePublisher::Where(const std::string& remoteName) const {
    return target_.Protocol() + " " + target_.Describe() + ", " + remoteName;
}

bool TPagePublisher::StoredPageIsLastUpload() {
    if (record_ == nullptr) {
        // Without a record there is nothing to compare, so the stored page counts as the last
        // upload.
        return true;
    }
    TStream& page = StoredPage();
    // The size is compared first, and && short-circuits, so the page is hashed only when its size
    // matches. The place is converted from GBK because the record holds it in UTF-8.
    return record_->lastUploadBytes == page.Size() &&
           record_->lastUploadSha256 == Sha256Hex(page) &&
           record_->lastUploadWhere == GbkToUtf8Lossy(Where(RemoteName()));
}

void TPagePublisher::Failed(const std::string& text) {
    LogEvent(text);
    lastFailure_ = text;
}

void TPagePublisher::Upload() {
    if (loggedIn_) {
        // A session the target already reports as dead is replaced before the first attempt,
        // instead of spending an attempt on it.
        if (const std::string reason = target_.DeadSessionReason(); !reason.empty()) {
            LogInAgain(reason);
        }
    }
    auto attempt = [this] {
        const std::string remoteName = RemoteName();
        TStream* page = nullptr;
        try {
            page = &StoredPage();
        } catch (const std::exception& e) {
            Failed("upload of " + target_.RemotePath(remoteName) +
                   " failed: " + DescribeNetworkFailure(e));
            throw;
        }
        UploadOnce(*page, remoteName);
    };
    try {
        attempt();
    } catch (const std::exception& e) {
        // Only one retry: a connection failure while logged in leads to a new login and a second
        // attempt, and that attempt's failure propagates. Any other failure propagates at once.
        if (!loggedIn_ || !target_.IsConnectionFailure(e)) {
            throw;
        }
        LogInAgain("the connection failed during the upload");
        attempt();
    }
    // Cleared only after an attempt succeeds, so a failed upload leaves the page pending.
    uploadPending_ = false;
}

}  // namespace velomaris
