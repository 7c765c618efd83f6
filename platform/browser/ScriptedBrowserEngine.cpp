/*
 * Test engine in which Navigate records the address, asks the responder for a page, and posts its
 * completion on the application's loop after the page's delay; with no page, the navigation stays
 * pending until Finish. Each Navigate bumps generation_, and each posted completion carries a weak
 * handle to self_. The completion therefore runs only while the engine exists and no later
 * navigation has started. Complete stores the document and calls the attached callback once per
 * requested completion.
 */
#include "platform/browser/ScriptedBrowserEngine.h"

#include <stdexcept>

#include "platform/ui/Application.h"

namespace velomaris {

TScriptedBrowserEngine::TScriptedBrowserEngine(TApplication& app)
    : app_(app), self_(std::make_shared<TScriptedBrowserEngine*>(this)) {}

TScriptedBrowserEngine::~TScriptedBrowserEngine() {
    *self_ = nullptr;
}

void TScriptedBrowserEngine::RespondWith(TPage page) {
    // The page is captured by value, so every address yields the same copy.
    responder_ = [page](const std::string&) { return std::optional<TPage>(page); };
}

void TScriptedBrowserEngine::Attach(std::function<void()> documentComplete) {
    documentComplete_ = std::move(documentComplete);
}

void TScriptedBrowserEngine::Navigate(const std::string& url) {
    // The failure is raised before anything is recorded, so a refused navigation leaves the
    // previous navigation's state and generation untouched.
    if (navigateFailure_) {
        std::string message = std::move(*navigateFailure_);
        navigateFailure_.reset();
        throw EWebBrowserError(message);
    }
    navigations_.push_back(url);
    // Bumping the generation makes any completion already posted for an earlier navigation return
    // without effect.
    const std::uint64_t generation = ++generation_;
    pending_ = true;
    receiving_ = false;
    if (!responder_) {
        return;
    }
    std::optional<TPage> page = responder_(url);
    if (!page) {
        return;
    }
    receiving_ = page->receiving;
    std::weak_ptr<TScriptedBrowserEngine*> weak = self_;
    // Even an immediate page finishes through the loop, never inside Navigate.
    app_.PostDelayed(page->delayMs, [weak, generation, page = *page] {
        auto self = weak.lock();
        if (!self || *self == nullptr || (*self)->generation_ != generation) {
            return;
        }
        (*self)->Complete(page.html, page.completions);
    });
}

void TScriptedBrowserEngine::Finish(const std::string& html, int completions) {
    if (!pending_) {
        throw std::logic_error("TScriptedBrowserEngine::Finish: no navigation is pending");
    }
    Complete(html, completions);
}

void TScriptedBrowserEngine::Complete(const std::string& html, int completions) {
    pending_ = false;
    html_ = html;
    // For example, completions = 3 calls the callback three times; 0 changes the document
    // silently.
    for (int i = 0; i < completions; ++i) {
        RaiseDocumentComplete();
    }
}

void TScriptedBrowserEngine::RaiseDocumentComplete() {
    if (documentComplete_) {
        documentComplete_();
    }
}

std::string TScriptedBrowserEngine::DocumentHtml() {
    if (htmlFailure_) {
        throw EWebBrowserError(*htmlFailure_);
    }
    return html_;
}

}  // namespace velomaris
