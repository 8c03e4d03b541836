// The desktop window in this process, on a private Xvfb display, pointed at a
// small local page server: window, alert/confirm, notification permission,
// external links, and the save services driven through the real GTK dialog.
#include "host/desktop_host.hpp"
#include "host/file_output.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- work on the GTK thread, asked for from the driver thread --------------

template <class F>
auto onGtk(F f) -> decltype(f()) {
    using R = decltype(f());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    auto* task = new std::function<void()>([promise, f]() mutable { promise->set_value(f()); });
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    if (future.wait_for(60s) != std::future_status::ready) throw std::runtime_error("GTK loop not answering");
    return future.get();
}

// Generous limits: the suite may run on a loaded machine; a wait only
// lasts long when something is wrong.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// GTK thread only.
template <class T>
T* findToplevel(GType type) {
    T* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = static_cast<T*>(l->data);
    g_list_free(all);
    return found;
}

GtkWindow* mainWindow() {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        const char* title = gtk_window_get_title(w);
        if (title && std::string(title) == "Starledger — Astrologer's Client Journal") found = w;
    }
    g_list_free(all);
    return found;
}

WebKitWebView* webView() {
    GtkWindow* w = mainWindow();
    return w ? WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w))) : nullptr;
}

bool runScript(const std::string& js) {
    return onGtk([js] {
        WebKitWebView* view = webView();
        if (!view) return false;
        webkit_web_view_evaluate_javascript(view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        return true;
    });
}

// The message box currently shown, answered with `response`; its text.
std::string answerMessageBox(gint response) {
    return onGtk([response] {
        auto* box = findToplevel<GtkMessageDialog>(GTK_TYPE_MESSAGE_DIALOG);
        if (!box) return std::string();
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        std::string out = text ? text : "";
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(box), response);
        return out;
    });
}

bool messageBoxShown() {
    return onGtk([] { return findToplevel<GtkMessageDialog>(GTK_TYPE_MESSAGE_DIALOG) != nullptr; });
}

struct ChooserView {
    bool shown = false;
    std::string currentName;
    std::string filterName;
};

ChooserView inspectChooser() {
    return onGtk([] {
        ChooserView v;
        auto* dialog = findToplevel<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
        if (!dialog) return v;
        v.shown = true;
        gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
        v.currentName = name ? name : "";
        g_free(name);
        if (GtkFileFilter* f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog)))
            v.filterName = gtk_file_filter_get_name(f) ? gtk_file_filter_get_name(f) : "";
        return v;
    });
}

// Accepts the shown save dialog with `target` (a file name in an existing
// folder), or cancels it (empty path). An existing file is replaced as if the
// user had confirmed GTK's overwrite question.
bool answerChooser(const fs::path& target) {
    return onGtk([target] {
        auto* dialog = findToplevel<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
        if (!dialog) return false;
        if (target.empty()) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        } else {
            auto* chooser = GTK_FILE_CHOOSER(dialog);
            g_signal_connect(chooser, "confirm-overwrite",
                             G_CALLBACK(+[](GtkFileChooser*, gpointer) -> GtkFileChooserConfirmation {
                                 return GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME;
                             }),
                             nullptr);
            gtk_file_chooser_set_current_folder(chooser, target.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, target.filename().c_str());
            // The chooser checks the typed name (asynchronously) and then
            // answers with its own response.
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        }
        return true;
    });
}

// ---- the page server --------------------------------------------------------

const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>test page</title></head>
<body style="background:#faf8f5">
<a id="blank" href="https://example.org/blank?x=1&y=2" target="_blank">blank</a>
<a id="plain" href="mailto:ada@example.org">mail</a>
<a id="inside" href="/second">inside</a>
<a id="bad" href="ftp://example.org/file" target="_blank">ftp</a>
<script>
function report(path) { fetch(path).catch(() => {}); }
window.addEventListener('load', () => report('/loaded?perm=' + Notification.permission));
function confirms() {
  const a = confirm('First question?');
  const b = confirm('Second question?');
  report('/confirms?a=' + a + '&b=' + b);
}
function alerts() { alert('Saved!'); report('/after-alert'); }
</script></body></html>)";

class PageServer {
public:
    PageServer() {
        m_server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
        m_server.Get(R"(/(loaded|confirms|after-alert|second))", [this](const httplib::Request& req,
                                                                           httplib::Response& res) {
            std::string line = req.path;
            for (const char* k : {"perm", "a", "b"})
                if (req.has_param(k)) line += std::string(" ") + k + "=" + req.get_param_value(k);
            std::lock_guard lock(m_mutex);
            m_hits.push_back(line);
            res.set_content("ok", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PageServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    bool saw(const std::string& line) {
        std::lock_guard lock(m_mutex);
        return std::find(m_hits.begin(), m_hits.end(), line) != m_hits.end();
    }
    bool sawPrefix(const std::string& prefix) {
        std::lock_guard lock(m_mutex);
        for (const auto& h : m_hits)
            if (h.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_hits;
};

// ---- the suite's display and private home -----------------------------------

class DesktopHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/sl-host-test-XXXXXX";
        s_root = ::mkdtemp(tmpl);
        // A private home: nothing WebKit or GTK writes may land in the real
        // one, and a stray write outside the data directory shows up here.
        ::setenv("HOME", (s_root / "home").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s_root / "home/.cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s_root / "home/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s_root / "home/.config").c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        // The file chooser remembers its settings; no session bus here.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        fs::create_directories(s_root / "home/.local/share/applications");
        fs::create_directories(s_root / "home/.config");
        fs::create_directories(s_root / "data");
        // The "system's default program" for web, mail and phone links: a
        // script that records the URL it was started with.
        fs::path recorder = s_root / "record-url";
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (s_root / "opened.txt").string()
                                << "'\n";
        fs::permissions(recorder, fs::perms::owner_all);
        std::ofstream(s_root / "home/.local/share/applications/sl-test-opener.desktop")
            << "[Desktop Entry]\nType=Application\nName=Link recorder\nNoDisplay=true\nExec=" << recorder.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
               "x-scheme-handler/tel;\n";
        std::ofstream(s_root / "home/.config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=sl-test-opener.desktop\n"
               "x-scheme-handler/https=sl-test-opener.desktop\nx-scheme-handler/mailto=sl-test-opener.desktop\n"
               "x-scheme-handler/tel=sl-test-opener.desktop\n";
        s_xvfb = new sl::test::Xvfb();
    }
    static void TearDownTestSuite() {
        delete s_xvfb;
        s_xvfb = nullptr;
        std::error_code ec;
        fs::remove_all(s_root, ec);
    }
    void SetUp() override {
        ASSERT_TRUE(s_xvfb->ok()) << s_xvfb->error();
        ASSERT_TRUE(sl::host::hasDisplay());
    }

    static std::vector<std::string> opened() {
        std::vector<std::string> lines;
        std::ifstream in(s_root / "opened.txt");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    static bool wasOpened(const std::string& url) {
        auto o = opened();
        return std::find(o.begin(), o.end(), url) != o.end();
    }

    static inline fs::path s_root;
    static inline sl::test::Xvfb* s_xvfb = nullptr;
};

}  // namespace

// ---- no window needed ---------------------------------------------------------

TEST(FileOutput, WritesExactlyTheBytesAndReportsTheSystemsError) {
    char tmpl[] = "/tmp/sl-file-output-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    const std::string bom = "\xEF\xBB\xBF" "a;b\r\n1;\xC3\xBC\r\n";
    ASSERT_TRUE(sl::host::writeFileExactly(dir / "x.csv", bom.data(), bom.size()));
    EXPECT_EQ(readFile(dir / "x.csv"), bom);
    // Overwriting truncates; an empty list writes an empty file.
    ASSERT_TRUE(sl::host::writeFileExactly(dir / "x.csv", "", 0));
    EXPECT_TRUE(fs::exists(dir / "x.csv"));
    EXPECT_EQ(fs::file_size(dir / "x.csv"), 0u);
    std::string zeros(3, '\0');
    ASSERT_TRUE(sl::host::writeFileExactly(dir / "z.pdf", zeros.data(), zeros.size()));
    EXPECT_EQ(fs::file_size(dir / "z.pdf"), 3u);

    auto intoDir = sl::host::writeFileExactly(dir, "x", 1);
    ASSERT_FALSE(intoDir);
    EXPECT_EQ(intoDir.error(), "Is a directory");
    auto missing = sl::host::writeFileExactly(dir / "no/such/dir/x.pdf", "x", 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    fs::remove_all(dir);
}

TEST(FileOutput, AllOrNothing) {
    char tmpl[] = "/tmp/sl-file-output-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // A failure after the bytes were written (the name is taken by a folder)
    // leaves no partial file behind.
    fs::create_directory(dir / "report.pdf");
    auto blocked = sl::host::writeFileExactly(dir / "report.pdf", "%PDF-1.5", 8);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Is a directory");
    EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
    // A folder that is not there: nothing is created.
    auto notDir = sl::host::writeFileExactly(dir / "report.pdf" / "x" / "y.pdf", "x", 1);
    ASSERT_FALSE(notDir);
    EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
    // Replacing an existing file leaves exactly the new bytes and no helper file.
    ASSERT_TRUE(sl::host::writeFileExactly(dir / "a.pdf", "old old old", 11));
    ASSERT_TRUE(sl::host::writeFileExactly(dir / "a.pdf", "new", 3));
    EXPECT_EQ(readFile(dir / "a.pdf"), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.pdf", "report.pdf"}));
    // Written through a symbolic link, which stays a link.
    fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
    ASSERT_TRUE(sl::host::writeFileExactly(dir / "link.pdf", "via", 3));
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(readFile(dir / "a.pdf"), "via");
    // A device is written in place, never replaced by a file.
    ASSERT_TRUE(sl::host::writeFileExactly("/dev/null", "x", 1));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::remove_all(dir);
}

TEST(FileOutput, OnlyWebMailAndPhoneLinksLeaveTheProgram) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://wa.me/905551112233?text=Hi%20Ada", true},
        {"http://example.org/", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"mailto:ada@example.org?subject=Hi", true},
        {"MailTo:ada@example.org", true},
        {"tel:+905551112233", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/x", false},
        {"smb://server/share", false},
        {" https://example.org/", false},
        {"example.org", false},
        {"", false},
        {"https", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sl::host::isExternalScheme(c.url), c.allowed) << c.url;

    EXPECT_TRUE(sl::host::sameOrigin("http://127.0.0.1:4000/act/x", "http://127.0.0.1:4000/?token=1"));
    EXPECT_FALSE(sl::host::sameOrigin("http://127.0.0.1:4001/", "http://127.0.0.1:4000/"));
    EXPECT_FALSE(sl::host::sameOrigin("https://127.0.0.1:4000/", "http://127.0.0.1:4000/"));
    EXPECT_FALSE(sl::host::sameOrigin("http://localhost:4000/", "http://127.0.0.1:4000/"));

    EXPECT_EQ(sl::host::filterForName("Ada · Natal.pdf", true).label, "PDF");
    EXPECT_EQ(sl::host::filterForName("clients-2026-12-15.csv", false).label, "CSV");
    EXPECT_EQ(sl::host::filterForName("clients-2026-12-15.csv", false).extension, "csv");
    EXPECT_EQ(sl::host::filterForName("starledger-backup-2026-12-15.json", false).label, "JSON");
    EXPECT_EQ(sl::host::filterForName("notes", false).extension, "");
}

// ---- the window ---------------------------------------------------------------

TEST_F(DesktopHostTest, WindowDialogsLinksAndSaves) {
    PageServer page;
    sl::host::DesktopHost host(s_root / "data");
    host.setIconPng(readFile(SL_ICON_PNG));
    fs::path out = s_root / "saved";
    fs::create_directories(out);

    std::string failure;  // the driver's first failed step; it stops there
    auto check = [](bool ok, const std::string& what) {
        if (!ok) throw std::runtime_error(what);
        return ok;
    };
    // A save call in flight. Leaving a step early closes the window first, so
    // the waiting call returns and the future can be destroyed.
    using SaveResult = std::expected<bool, std::string>;
    struct SaveCall {
        sl::host::DesktopHost& host;
        std::future<SaveResult> future;
        ~SaveCall() {
            if (future.valid() && future.wait_for(0s) != std::future_status::ready) host.quit();
        }
        SaveResult get() {
            if (future.wait_for(60s) != std::future_status::ready) throw std::runtime_error("save call did not return");
            return future.get();
        }
        // Answers the shown dialog and waits for the call. GTK checks an
        // accepted name asynchronously, and an answer given while the
        // dialog is still loading its folder can be dropped on a loaded
        // machine; the person in front of it would press Save again, and so
        // does this.
        SaveResult answer(const fs::path& target) {
            for (int attempt = 0; attempt < 6; ++attempt) {
                answerChooser(target);
                if (future.wait_for(10s) == std::future_status::ready) return future.get();
            }
            throw std::runtime_error("save call did not return");
        }
    };
    auto startSave = [&](std::function<SaveResult()> call) {
        return SaveCall{host, std::async(std::launch::async, std::move(call))};
    };

    std::thread driver([&] {
        try {
            // The window, its title and size, and the page with the
            // notification permission already granted.
            check(waitUntil([] { return onGtk([] { return mainWindow() != nullptr; }); }), "window shown");
            auto size = onGtk([] {
                int w = 0, h = 0;
                gtk_window_get_size(mainWindow(), &w, &h);
                return std::make_tuple(w, h, gtk_window_get_resizable(mainWindow()) == TRUE);
            });
            // A first run: 1280 × 800, no wider than nine tenths of the 1280-pixel screen.
            check(size == std::make_tuple(1152, 800, true), "1152 x 800, resizable");
            check(onGtk([] {
                      GdkPixbuf* icon = gtk_window_get_icon(mainWindow());
                      return icon && gdk_pixbuf_get_width(icon) == 32 && gdk_pixbuf_get_height(icon) == 32;
                  }),
                  "32 x 32 window icon");
            check(waitUntil([&] { return page.saw("/loaded perm=granted"); }), "page loaded, notifications granted");

            // confirm() hands the answer back: yes, then no.
            runScript("confirms()");
            check(waitUntil(messageBoxShown), "first confirm shown");
            check(answerMessageBox(GTK_RESPONSE_OK) == "First question?", "first confirm text");
            check(waitUntil(messageBoxShown), "second confirm shown");
            check(answerMessageBox(GTK_RESPONSE_CANCEL) == "Second question?", "second confirm text");
            check(waitUntil([&] { return page.saw("/confirms a=true b=false"); }), "confirm answers reach the page");

            // alert() returns at once: the page goes on while the box is up.
            runScript("alerts()");
            check(waitUntil([&] { return page.saw("/after-alert"); }), "page continues after alert");
            check(messageBoxShown(), "alert box shown");
            check(answerMessageBox(GTK_RESPONSE_OK) == "Saved!", "alert text");

            // External links go to the default program; the page stays.
            runScript("document.getElementById('blank').click()");
            check(waitUntil([] { return wasOpened("https://example.org/blank?x=1&y=2"); }), "target=_blank link");
            runScript("document.getElementById('plain').click()");
            check(waitUntil([] { return wasOpened("mailto:ada@example.org"); }), "mailto link");
            runScript("document.getElementById('bad').click()");
            runScript("document.getElementById('inside').click()");
            check(waitUntil([&] { return page.saw("/second"); }), "same-origin link loads in the view");
            check(!wasOpened("ftp://example.org/file"), "ftp link not opened");

            // openExternal from a server thread: allowed schemes only.
            check(host.services().openExternal("tel:+905551112233").has_value(), "tel accepted");
            check(waitUntil([] { return wasOpened("tel:+905551112233"); }), "tel opened");
            auto refused = host.services().openExternal("file:///etc/passwd");
            check(!refused && !refused.error().empty(), "file: refused with a text");

            // savePdf: the dialog offers the name and the PDF filter; the bytes
            // are written exactly; the window keeps answering meanwhile.
            std::vector<std::uint8_t> pdf{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 0, 255, 10, 13};
            auto saving = startSave([&] { return host.services().savePdf(pdf, "Ada Lovelace · Natal.pdf"); });
            check(waitUntil([] { return inspectChooser().shown; }), "save dialog shown");
            auto chooser = inspectChooser();
            check(chooser.currentName == "Ada Lovelace · Natal.pdf", "suggested name: " + chooser.currentName);
            check(chooser.filterName == "PDF", "PDF filter: " + chooser.filterName);
            check(onGtk([] { return mainWindow() != nullptr; }), "window answers while the dialog is open");
            auto saved = saving.answer(out / "report.pdf");
            check(saved.has_value() && *saved, "savePdf answers true");
            check(readFile(out / "report.pdf") == std::string(pdf.begin(), pdf.end()), "PDF bytes exact");

            // Cancelled: false and no file.
            auto cancelled = startSave([&] { return host.services().savePdf(pdf, "never.pdf"); });
            check(waitUntil([] { return inspectChooser().shown; }), "second dialog shown");
            auto c = cancelled.answer({});
            check(c.has_value() && !*c, "cancel answers false");
            check(!fs::exists(out / "never.pdf"), "cancel writes nothing");

            // saveText: CSV filter, byte-order mark kept as EF BB BF.
            const std::string csv = "\xEF\xBB\xBF" "Name,City\r\nAda,\xC4\xB0zmir\r\n";
            auto text = startSave([&] { return host.services().saveText(csv, "clients-2026-12-15.csv"); });
            check(waitUntil([] { return inspectChooser().shown; }), "text dialog shown");
            check(inspectChooser().filterName == "CSV", "CSV filter");
            auto t = text.answer(out / "clients.csv");
            check(t.has_value() && *t, "saveText answers true");
            check(readFile(out / "clients.csv") == csv, "CSV bytes exact");

            // A write the system refuses comes back as its error text: the
            // full-disk device answers every write with ENOSPC.
            auto denied = startSave([&] { return host.services().savePdf(pdf, "x.pdf"); });
            check(waitUntil([] { return inspectChooser().shown; }), "third dialog shown");
            auto d = denied.answer("/dev/full");
            check(!d && d.error() == "No space left on device",
                  "error text: " + (d ? std::string("none") : d.error()));

            // A save dialog still open when the window goes answers "cancelled".
            auto pendingAtClose = startSave([&] { return host.services().savePdf(pdf, "late.pdf"); });
            check(waitUntil([] { return inspectChooser().shown; }), "last dialog shown");
            host.quit();
            auto late = pendingAtClose.get();
            check(late.has_value() && !*late, "dialog open at close answers false");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        host.quit();
    });

    EXPECT_EQ(host.run(page.url()), 0);
    driver.join();
    EXPECT_EQ(failure, "");

    // After the window closed, a save fails with a text instead of waiting.
    auto afterClose = host.services().savePdf({1, 2, 3}, "x.pdf");
    ASSERT_FALSE(afterClose);
    EXPECT_FALSE(afterClose.error().empty());

    // The web view kept its data inside the data directory, not in the home.
    EXPECT_TRUE(fs::exists(s_root / "data" / "webview") || fs::exists(s_root / "data" / "webview-cache"));
    EXPECT_FALSE(fs::exists(s_root / "home/.local/share/webkitgtk"));
    EXPECT_FALSE(fs::exists(s_root / "home/.cache/webkitgtk"));
}
