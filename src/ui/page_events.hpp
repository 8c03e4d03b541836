#pragma once
// What a response asks the page to do after it has swapped the new markup in:
// show an alert, fetch a download, open a link in a new window, scroll to the
// top, say what was saved (a live region), or ask for a confirmation and on yes send the request again to the
// confirming action. The server sends them as one "sl:events" event in the
// HX-Trigger-After-Settle header; web/app.js carries them out in order.
#include <string>
#include <vector>

namespace sl::ui {

struct PageEvent {
    enum class Kind { Alert, Download, OpenWindow, ScrollTop, Confirm, Announce };
    Kind kind;
    std::string value;  // alert or question text, or the URL
    // Confirm only: the action ("/act/…") that receives the request again,
    // and the id of the element whose values (a chosen file) it carries.
    std::string action = {};
    std::string source = {};
};

class PageEvents {
public:
    void alert(std::string text) { m_list.push_back({PageEvent::Kind::Alert, std::move(text)}); }
    void download(std::string url) { m_list.push_back({PageEvent::Kind::Download, std::move(url)}); }
    void openWindow(std::string url) { m_list.push_back({PageEvent::Kind::OpenWindow, std::move(url)}); }
    void scrollTop() { m_list.push_back({PageEvent::Kind::ScrollTop, {}}); }
    // What a save did, for screen readers: the page's polite live region
    // says `text` once ("Session saved.").
    void announce(std::string text) { m_list.push_back({PageEvent::Kind::Announce, std::move(text)}); }
    // For a destructive step whose input the server checked first (a backup
    // restore): the page asks `question`; on yes it posts the values of the
    // element `sourceId` again, to `action`. On no nothing is sent.
    void confirm(std::string question, std::string action, std::string sourceId) {
        m_list.push_back({PageEvent::Kind::Confirm, std::move(question), std::move(action), std::move(sourceId)});
    }

    bool empty() const { return m_list.empty(); }
    const std::vector<PageEvent>& list() const { return m_list; }

    // The header value: {"sl:events":{"list":[{"kind":"alert","value":"…"}]}}
    // with every non-ASCII character escaped, because header bytes reach the
    // page as Latin-1.
    std::string headerJson() const;

private:
    std::vector<PageEvent> m_list;
};

// The events of the request this thread is answering, if any. Lets services
// that have no request in hand (the browser-mode save and open commands)
// attach their event to the response of the action that called them.
PageEvents* currentPageEvents();

class ScopedPageEvents {
public:
    explicit ScopedPageEvents(PageEvents& events);
    ~ScopedPageEvents();
    ScopedPageEvents(const ScopedPageEvents&) = delete;
    ScopedPageEvents& operator=(const ScopedPageEvents&) = delete;

private:
    PageEvents* m_previous;
};

}  // namespace sl::ui
