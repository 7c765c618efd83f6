/*
 * Control that forwards navigation, silence and HTML requests to a replaceable TBrowserEngine. The
 * engine's completion callback only posts to the application loop. There, the posted task checks
 * self_ and engineGeneration_ before it calls OnDocumentComplete, so events from a destroyed
 * browser or a replaced engine are dropped. Each new engine is attached with a fresh generation
 * and given the browser's current silence.
 */
#include "platform/browser/WebBrowser.h"

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/UiBackend.h"

namespace velomaris {

// The default backend supplies no engine, so the constructor falls back to a blank engine.
std::unique_ptr<TBrowserEngine> TUiBackend::CreateBrowserEngine(TWebBrowser& /*browser*/) {
    return nullptr;
}

TWebBrowser::TWebBrowser(TForm& owner, std::string name)
    : TControl(&owner, std::move(name)), self_(std::make_shared<TWebBrowser*>(this)) {
    std::unique_ptr<TBrowserEngine> engine =
        owner.Application().Backend().CreateBrowserEngine(*this);
    if (engine == nullptr) {
        engine = std::make_unique<TBlankBrowserEngine>();
    }
    SetEngine(std::move(engine));
}

TWebBrowser::~TWebBrowser() {
    // The engine goes first so that no worker thread reports into a dying browser.
    engine_.reset();
    *self_ = nullptr;
}

void TWebBrowser::SetEngine(std::unique_ptr<TBrowserEngine> engine) {
    engine_ = std::move(engine);
    TApplication& app = Owner()->Application();
    std::weak_ptr<TWebBrowser*> weak = self_;
    const std::uint64_t generation = ++engineGeneration_;
    engine_->Attach([&app, weak, generation] {
        app.Post([weak, generation] {
            auto self = weak.lock();
            // Dropped when the browser is gone or has changed engines since.
            if (!self || *self == nullptr || (*self)->engineGeneration_ != generation) {
                return;
            }
            if ((*self)->OnDocumentComplete) {
                // The handler is called through a copy, so it may replace or clear
                // OnDocumentComplete while it runs.
                auto handler = (*self)->OnDocumentComplete;
                handler();
            }
        });
    });
    // A replacement engine inherits the silence that was set on the previous engine.
    engine_->SetSilent(silent_);
}

void TWebBrowser::SetSilent(bool silent) {
    silent_ = silent;
    engine_->SetSilent(silent);
}

void TWebBrowser::Navigate(const std::string& url) {
    location_ = url;
    engine_->Navigate(url);
}

bool TWebBrowser::Reopen(const std::string& url) {
    // For example, Reopen("a") while "a" is still arriving returns false. Reopen("b"), or "a"
    // after it stalled, navigates again.
    if (url == location_ && engine_->StillReceiving()) {
        return false;
    }
    Navigate(url);
    return true;
}

std::string TWebBrowser::DocumentHtml() {
    return engine_->DocumentHtml();
}

}  // namespace velomaris
