// One conversion's steps, in the order a page takes them: fetch (into a file, whole or not at
// all), decide whether it may be published, compare with the stored page (differential
// update), store, and upload through a target that is logged in again when its connection
// failed. It knows no window: the main window's handlers and timers decide when each step
// runs, how often a failed step is tried again and what the user is told.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "http/IdHTTP.h"
#include "platform/Clock.h"
#include "platform/LineBreaks.h"
#include "platform/Stream.h"
#include "publish/NoiseFilter.h"
#include "publish/PageGate.h"
#include "publish/PublishEvents.h"
#include "publish/PublishState.h"
#include "publish/UploadTarget.h"

namespace velomaris {

// A failure for the log: its class and message, and for a server's reply also its code, so
// the line reads as the server's reply ("550 Is a directory.").
std::string DescribeNetworkFailure(const std::exception& failure);

// Which page is published, and where its files are kept.
struct TPageSource {
    std::string address;    // the dynamic page's address (webmain)
    std::string name;       // the page name (webfile); the files are name + ".html"
    std::string directory;  // where the page file and the fetch file are kept, with a "/"
    std::string fetchFile;  // the differential update's raw fetch, in that directory
    TPageGate gate{};       // what a fetched page must be before it is stored
    // A regular expression whose matches are left out of both texts when the differential
    // update compares them (never out of the stored page); empty: none.
    std::string diffIgnore{};
};

class TPagePublisher {
public:
    // The HTTP client gets the bounds of an unattended program (net/NetworkLimits.h): a silent
    // server ends a read, a trickling one the whole fetch.
    TPagePublisher(TIdHTTP& http, TUploadTarget& target, const Clock& clock);
    TPagePublisher(const TPagePublisher&) = delete;
    TPagePublisher& operator=(const TPagePublisher&) = delete;

    void SetSource(TPageSource source);
    const TPageSource& Source() const { return source_; }
    // Where events go (an upload that worked); none: nowhere.
    void SetEvents(const TPublishEvents* events, std::string mode) {
        events_ = events;
        mode_ = std::move(mode);
    }
    // What the state file says was last uploaded; none: only this process's own uploads count.
    void SetRecord(const TPublishState* record) { record_ = record; }
    // The cause of the last failure a step logged ("fetch ... failed: ..."), for the alerts and
    // the state file; empty after a step that worked.
    const std::string& LastFailure() const { return lastFailure_; }

    // Logs in on a new session. A failure is logged, leaves no session and propagates.
    void LogIn();
    // A login has worked and none has failed since: only then does an upload log in again by
    // itself, so a login the user saw fail is never retried behind their back.
    bool LoggedIn() const { return loggedIn_; }

    // Whether the page name is one plain file name; nothing is fetched, written or uploaded
    // under another (the refusal is logged).
    bool PageNamePublishable();
    // The name on the server and the local page file; both raise Exception for a page name
    // that is not publishable.
    std::string RemoteName() const;
    std::string LocalPageFile() const;

    // Fetches the page into the local page file, raw, whole or not at all. The file then holds a
    // version the server has not received.
    void FetchAndStore();

    enum class TComparison {
        Changed,         // the text differs: stored as the page file, to be uploaded
        Unchanged,       // the same text, already on the server
        NotUploadedYet,  // the same text, but that version never reached the server
    };
    struct TCompared {
        TComparison outcome;
        // No page file was there, so the fetch was compared with the first-run text.
        bool firstRun;
        // Where the texts first differ (Changed only).
        std::optional<TTextDifference> difference;
    };
    // Fetches the page into the fetch file (raw) and compares its text, line breaks made CR LF,
    // with the local page file's, or with firstRunText when there is none yet; both are read in
    // blocks. A changed text is stored as the page file, with CR LF line breaks.
    TCompared FetchAndCompare(const std::string& firstRunText);

    // Uploads the stored page under its remote name. A session known to be dead is replaced by
    // a new login first, and a failure of the connection itself (not the server's refusal) gets
    // a new login and one more attempt at once. A failed new login fails the upload.
    void Upload();
    // The local page file holds a version the server has not received: one stored since the last
    // upload that worked, or, after a restart, one whose digest or destination differs from what
    // the state file says was last uploaded.
    bool UploadPending() const { return uploadPending_; }

private:
    // Writes the response body of one GET into the stream and checks it against the gate; logs
    // the outcome. A refused page raises EIdPageRefused.
    void Fetch(TStream& into);
    void LogInAgain(const std::string& reason);
    void UploadOnce(TStream& page, const std::string& remoteName);
    // The stream of the stored page: the one just written, or the page file opened anew.
    TStream& StoredPage();

    // Logs a failure and keeps it as the last one.
    void Failed(const std::string& text);

    TIdHTTP& http_;
    TUploadTarget& target_;
    // The diffignore filter of the source; none when unset or invalid (logged once).
    const TNoiseFilter* NoiseFilter();
    // Whether the page file is what the state file says was last uploaded, where it goes now.
    bool StoredPageIsLastUpload();
    std::string Where(const std::string& remoteName) const;

    const TPublishEvents* events_ = nullptr;
    const TPublishState* record_ = nullptr;
    std::string mode_;
    std::string lastFailure_;
    const Clock& clock_;
    TPageSource source_;
    bool loggedIn_ = false;
    bool uploadPending_ = false;
    std::string filterPattern_;
    std::unique_ptr<TNoiseFilter> filter_;
    // The page as last stored or read, open for reading from its start.
    std::unique_ptr<TFileStream> page_;
};

}  // namespace velomaris
