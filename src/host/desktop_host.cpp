#include "host/desktop_host.hpp"

#include "host/file_output.hpp"
#include "host/window_state.hpp"
#include "store/diag_log.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace sl::host {

namespace {

constexpr const char* kWindowTitle = "Starledger — Astrologer's Client Journal";

// Opens an allowed URL with the system's default program. GIO looks up the
// handler of the scheme and starts it directly, with the URL as one argument
// (no shell in between).
std::expected<void, std::string> launchExternal(const std::string& url) {
    if (!isExternalScheme(url))
        return std::unexpected("Only http, https, mailto and tel links can be opened: " + url);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "no program is set up to open this link";
        if (error) g_error_free(error);
        return std::unexpected(text);
    }
    return {};
}

}  // namespace


namespace {

class DesktopServices final : public sl::ui::NativeServices {
public:
    explicit DesktopServices(DesktopHost::State& state) : m_state(state) {}

    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>& bytes,
                                             const std::string& defaultName) override;
    std::expected<bool, std::string> saveText(const std::string& content, const std::string& defaultName) override;
    std::expected<void, std::string> openExternal(const std::string& url) override { return launchExternal(url); }

private:
    std::expected<bool, std::string> save(const void* data, std::size_t size, const std::string& defaultName,
                                          bool pdf);
    DesktopHost::State& m_state;
};

}  // namespace

struct DesktopHost::State {
    std::filesystem::path dataDir;
    std::string url;  // the page's address; its origin is "ours"
    std::string iconPng;

    // Guards `loopRunning` and `quitRequested`: work for the GTK thread is
    // queued only while the loop runs, so no caller waits for a loop that has
    // ended.
    std::mutex mutex;
    bool loopRunning = false;
    bool quitRequested = false;
    int queued = 0;  // posted calls not yet run

    // GTK thread only.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    int webProcessRestarts = 0;
    GtkApplication* app = nullptr;  // holds the instance name (claimInstance)
    bool appIsRemote = false;       // another process holds the name
    WindowState geometry;           // read at start, kept current, written at close
    bool fullscreen = false;

    std::unique_ptr<DesktopServices> services;

    // Runs `fn` on the GTK thread; false when the window loop is not running.
    bool post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (!loopRunning) return false;
        ++queued;
        auto* call = new std::function<void()>([this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(mutex);
            --queued;
        });
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
                (*static_cast<std::function<void()>*>(p))();
                return G_SOURCE_REMOVE;
            },
            call, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
        return true;
    }

    int queuedCalls() {
        std::lock_guard lock(mutex);
        return queued;
    }
};

namespace {

// --- save dialog ------------------------------------------------------------

// nullopt: cancelled; otherwise the chosen path; error: no usable path.
using DialogResult = std::expected<std::optional<std::string>, std::string>;

struct PendingDialog {
    std::promise<DialogResult> promise;
    bool answered = false;

    void answer(DialogResult r) {
        if (answered) return;
        answered = true;
        promise.set_value(std::move(r));
    }
};

void onSaveResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (file) {
            pending->answer(std::optional<std::string>(file));
            g_free(file);
        } else {
            pending->answer(std::unexpected(std::string("The chosen location is not a file on this computer")));
        }
    } else {
        pending->answer(std::optional<std::string>());
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// "destroy" comes last, also when the main window takes the dialog with it.
void onSaveDestroyed(GtkWidget*, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    pending->answer(std::optional<std::string>());
    delete pending;
}

void showSaveDialog(DesktopHost::State& st, const std::string& defaultName, const FileFilter& filter,
                    PendingDialog* pending) {
    if (!st.window) {
        pending->answer(std::unexpected(std::string("The Starledger window is closed")));
        delete pending;
        return;
    }
    // No title and no starting folder: GTK's own defaults apply.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, GTK_WINDOW(st.window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
    if (!filter.extension.empty()) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filter.label.c_str());
        gtk_file_filter_add_pattern(f, ("*." + filter.extension).c_str());
        // The pattern is case-sensitive; "REPORT.PDF" is a PDF as well.
        std::string upper = filter.extension;
        for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
        gtk_file_filter_add_pattern(f, ("*." + upper).c_str());
        gtk_file_chooser_add_filter(chooser, f);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(onSaveResponse), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(onSaveDestroyed), pending);
    gtk_widget_show(dialog);
}

std::expected<bool, std::string> DesktopServices::save(const void* data, std::size_t size,
                                                       const std::string& defaultName, bool pdf) {
    if (g_main_context_is_owner(g_main_context_default()))
        return std::unexpected(std::string("A save must not be started on the window's own thread"));
    // The dialog runs on the GTK thread; this (server) thread waits for the
    // answer, so the window keeps drawing and answering meanwhile.
    auto* pending = new PendingDialog;
    auto answer = pending->promise.get_future();
    FileFilter filter = filterForName(defaultName, pdf);
    DesktopHost::State* st = &m_state;
    if (!m_state.post([st, defaultName, filter, pending] { showSaveDialog(*st, defaultName, filter, pending); })) {
        delete pending;
        return std::unexpected(std::string("The Starledger window is closed"));
    }
    DialogResult chosen = answer.get();
    if (!chosen) return std::unexpected(chosen.error());
    if (!*chosen) return false;
    auto written = writeFileExactly(**chosen, data, size);
    if (!written) return std::unexpected(written.error());
    return true;
}

std::expected<bool, std::string> DesktopServices::savePdf(const std::vector<std::uint8_t>& bytes,
                                                          const std::string& defaultName) {
    return save(bytes.data(), bytes.size(), defaultName, true);
}

std::expected<bool, std::string> DesktopServices::saveText(const std::string& content,
                                                           const std::string& defaultName) {
    // The text is UTF-8 already; its bytes go out as they are (a leading
    // U+FEFF stays EF BB BF).
    return save(content.data(), content.size(), defaultName, false);
}

// --- the page's alert and confirm ------------------------------------------

GtkWidget* messageBox(DesktopHost::State& st, GtkButtonsType buttons, const char* text) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(st.window),
                                            static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                                        GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_OTHER, buttons, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), "Starledger");
    return box;
}

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    if (!st.window) return FALSE;
    const char* text = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: {
            // alert() returns at once: the box stays up on its own and the
            // page carries on.
            GtkWidget* box = messageBox(st, GTK_BUTTONS_OK, text);
            g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
            gtk_widget_show(box);
            return TRUE;
        }
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
            // confirm() waits for the answer: the signal handler blocks in the
            // dialog's own loop and WebKit hands the result back to the script.
            GtkWidget* box = messageBox(st, GTK_BUTTONS_OK_CANCEL, text);
            gint response = gtk_dialog_run(GTK_DIALOG(box));
            webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
            if (response != GTK_RESPONSE_NONE) gtk_widget_destroy(box);
            return TRUE;
        }
        default:
            return FALSE;  // prompt and before-unload: WebKit's own handling
    }
}

// --- links and navigation -------------------------------------------------

void openFromPage(const std::string& uri) {
    if (!isExternalScheme(uri)) return;  // javascript:, file:, data: … stay closed
    if (auto r = launchExternal(uri); !r) sl::store::logError("open_external failed:", r.error());
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // target="_blank", ctrl/shift-click, window.open: there is only one
        // window, so an external link goes to the system's default program.
        if (!sameOrigin(uri, st.url)) openFromPage(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (sameOrigin(uri, st.url) || uri == "about:blank") return FALSE;  // our own pages load normally
    // Leaving our origin would strand the user outside the program: a clicked
    // link opens in the default program, anything else stays unloaded.
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
        openFromPage(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        webkit_permission_request_allow(request);
        return TRUE;
    }
    return FALSE;  // anything else: WebKit's default (refused)
}

void onInitializeNotificationPermissions(WebKitWebContext* context, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(st.url.c_str());
    GList* allowed = g_list_append(nullptr, origin);
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    g_list_free(allowed);
    webkit_security_origin_unref(origin);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    // A load we stopped ourselves (policy, a newer navigation) is no failure.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    std::string where = uri ? uri : "";
    // The token in the address must not reach the log.
    if (auto q = where.find('?'); q != std::string::npos) where.resize(q);
    sl::store::logError("Page load failed:", where + " " + (error ? error->message : ""));
    return FALSE;
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    sl::store::logError("Web view process ended:",
                        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit exceeded" : "crashed");
    // Bring the page back a few times; a page that keeps crashing is left
    // blank rather than looping.
    if (++st.webProcessRestarts <= 3) webkit_web_view_reload(view);
}

void setIcon(GtkWindow* window, const std::string& png) {
    if (png.empty()) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return;
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error);
    // Closed exactly once; after a failed write its error is the one to report.
    bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    bool ok = written && closed;
    if (ok) {
        if (GdkPixbuf* full = gdk_pixbuf_loader_get_pixbuf(loader)) {
            GdkPixbuf* icon = gdk_pixbuf_scale_simple(full, 32, 32, GDK_INTERP_BILINEAR);
            gtk_window_set_icon(window, icon);
            g_object_unref(icon);
        }
    } else {
        sl::store::logError("Window icon failed:", error ? error->message : "unreadable PNG");
    }
    if (error) g_error_free(error);
    g_object_unref(loader);
}

// --- size, position, zoom and the window's keys ----------------------------

std::filesystem::path stateFile(const DesktopHost::State& st) { return st.dataDir / kWindowStateFile; }

ScreenArea areaOf(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

// Size and place the window before it is shown: the last run's size on the
// monitor it was on (when that monitor is still there), maximised again if
// it was; a first run gets 1280 × 800 where that fits.
void placeWindow(DesktopHost::State& st) {
    GtkWindow* window = GTK_WINDOW(st.window);
    GdkDisplay* display = gdk_display_get_default();
    const WindowState& saved = st.geometry;
    std::vector<ScreenArea> monitors;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        monitors.push_back(areaOf(r));
    }
    bool placed = saved.x && saved.y && positionOnScreen(*saved.x, *saved.y, monitors.data(), static_cast<int>(monitors.size()));
    GdkMonitor* monitor = placed ? gdk_display_get_monitor_at_point(display, *saved.x + 24, *saved.y + 24)
                                 : gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    ScreenArea work;
    if (monitor) {
        GdkRectangle r;
        gdk_monitor_get_workarea(monitor, &r);
        work = areaOf(r);
    }
    Size size = initialWindowSize(saved, work);
    gtk_window_set_default_size(window, size.width, size.height);
    if (placed)
        gtk_window_move(window, *saved.x, *saved.y);
    else
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (saved.maximized) gtk_window_maximize(window);
    // What is written back if the window closes before it is ever moved.
    st.geometry.width = size.width;
    st.geometry.height = size.height;
}

// The size and position of the normal (not maximised, not full-screen)
// window, so a window closed while maximised opens maximised over that size.
gboolean onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    if (st.geometry.maximized || st.fullscreen) return FALSE;
    int w = 0, h = 0, x = 0, y = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    st.geometry.width = w;
    st.geometry.height = h;
    st.geometry.x = x;
    st.geometry.y = y;
    return FALSE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    st.geometry.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    st.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

void setZoom(DesktopHost::State& st, double zoom) {
    st.geometry.zoom = zoom;
    if (st.view) webkit_web_view_set_zoom_level(st.view, zoom);
}

// Keys of the window, seen before the page: close, full screen and zoom, as
// in other GNOME programs and browsers. Everything else goes to the page
// (Ctrl+F and Ctrl+N are the page's own, see web/app.js).
gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    const GdkModifierType mods = static_cast<GdkModifierType>(
        event->state & gtk_accelerator_get_default_mod_mask());
    const bool ctrl = mods == GDK_CONTROL_MASK || mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    switch (event->keyval) {
    case GDK_KEY_F11:
        if (mods != 0) return FALSE;
        if (st.fullscreen)
            gtk_window_unfullscreen(GTK_WINDOW(widget));
        else
            gtk_window_fullscreen(GTK_WINDOW(widget));
        return TRUE;
    case GDK_KEY_w: case GDK_KEY_W: case GDK_KEY_q: case GDK_KEY_Q:
        if (mods != GDK_CONTROL_MASK) return FALSE;
        gtk_window_close(GTK_WINDOW(widget));
        return TRUE;
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add:
        if (!ctrl) return FALSE;
        setZoom(st, nextZoom(st.geometry.zoom, +1));
        return TRUE;
    case GDK_KEY_minus: case GDK_KEY_underscore: case GDK_KEY_KP_Subtract:
        if (!ctrl) return FALSE;
        setZoom(st, nextZoom(st.geometry.zoom, -1));
        return TRUE;
    case GDK_KEY_0: case GDK_KEY_KP_0:
        if (mods != GDK_CONTROL_MASK) return FALSE;
        setZoom(st, 1.0);
        return TRUE;
    default:
        return FALSE;
    }
}

// A second start of the program asked us to show ourselves.
void onActivate(GApplication*, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    if (!st.window) return;  // not open yet: it is shown in a moment anyway
    gtk_window_deiconify(GTK_WINDOW(st.window));
    gtk_window_present(GTK_WINDOW(st.window));
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
    auto& st = *static_cast<DesktopHost::State*>(data);
    if (!writeWindowState(stateFile(st), st.geometry))
        sl::store::logError("Window state not saved:", stateFile(st).string());
    st.window = nullptr;
    st.view = nullptr;
    gtk_main_quit();
}

}  // namespace

bool hasDisplay() {
    return gtk_init_check(nullptr, nullptr);
}

DesktopHost::DesktopHost(std::filesystem::path dataDir) : m_state(std::make_shared<State>()) {
    m_state->dataDir = std::move(dataDir);
    m_state->services = std::make_unique<DesktopServices>(*m_state);
}

DesktopHost::~DesktopHost() {
    // A second instance's application is left to the process's end: GIO
    // warns when a registered application is finalised outside
    // g_application_run(), and nothing is left to clean up.
    if (m_state->app && !m_state->appIsRemote) g_object_unref(m_state->app);
}

bool DesktopHost::claimInstance(const std::string& appId) {
    State& st = *m_state;
    if (st.app || !g_application_id_is_valid(appId.c_str())) return true;
    st.app = gtk_application_new(appId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(st.app), nullptr, &error)) {
        // No name, no uniqueness: the window opens all the same.
        sl::store::logError("Single instance failed:", error ? error->message : appId);
        if (error) g_error_free(error);
        return true;
    }
    if (!g_application_get_is_remote(G_APPLICATION(st.app))) {
        g_signal_connect(st.app, "activate", G_CALLBACK(onActivate), &st);
        return true;
    }
    // The first instance raises its window; the message must leave before
    // this process ends.
    st.appIsRemote = true;
    g_application_activate(G_APPLICATION(st.app));
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(st.app)))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return false;
}

sl::ui::NativeServices& DesktopHost::services() { return *m_state->services; }

void DesktopHost::setIconPng(std::string png) { m_state->iconPng = std::move(png); }

int DesktopHost::run(const std::string& url) {
    State& st = *m_state;
    st.url = url;
    if (!gtk_init_check(nullptr, nullptr)) {
        sl::store::logError("Window failed:", "no display can be opened");
        return 1;
    }

    // The web view's storage and caches live in the data directory, never in
    // ~/.cache or ~/.local/share.
    std::string dataPath = (st.dataDir / "webview").string();
    std::string cachePath = (st.dataDir / "webview-cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", dataPath.c_str(), "base-cache-directory", cachePath.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(onInitializeNotificationPermissions),
                     &st);

    st.geometry = readWindowState(stateFile(st));
    st.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(st.window), kWindowTitle);
    gtk_window_set_resizable(GTK_WINDOW(st.window), TRUE);
    placeWindow(st);
    setIcon(GTK_WINDOW(st.window), st.iconPng);
    if (st.app) gtk_application_add_window(st.app, GTK_WINDOW(st.window));

    st.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(st.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(st.view, "script-dialog", G_CALLBACK(onScriptDialog), &st);
    g_signal_connect(st.view, "decide-policy", G_CALLBACK(onDecidePolicy), &st);
    g_signal_connect(st.view, "permission-request", G_CALLBACK(onPermissionRequest), &st);
    g_signal_connect(st.view, "load-failed", G_CALLBACK(onLoadFailed), &st);
    g_signal_connect(st.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &st);
    g_signal_connect(st.window, "destroy", G_CALLBACK(onWindowDestroyed), &st);
    g_signal_connect(st.window, "configure-event", G_CALLBACK(onConfigure), &st);
    g_signal_connect(st.window, "window-state-event", G_CALLBACK(onWindowState), &st);
    g_signal_connect(st.window, "key-press-event", G_CALLBACK(onKeyPress), &st);
    if (st.geometry.zoom != 1.0) webkit_web_view_set_zoom_level(st.view, st.geometry.zoom);

    gtk_container_add(GTK_CONTAINER(st.window), GTK_WIDGET(st.view));
    webkit_web_view_load_uri(st.view, url.c_str());
    gtk_widget_show_all(st.window);

    bool quitEarly;
    {
        std::lock_guard lock(st.mutex);
        st.loopRunning = true;
        quitEarly = st.quitRequested;
    }
    if (quitEarly)
        gtk_widget_destroy(st.window);
    else
        gtk_main();

    {
        std::lock_guard lock(st.mutex);
        st.loopRunning = false;
    }
    if (st.window) gtk_widget_destroy(st.window);
    // Calls queued before the loop ended still run, and find the window
    // gone: a waiting save gets its error instead of waiting forever. Only
    // those are waited for; WebKit's own sources may stay ready indefinitely.
    while (st.queuedCalls() > 0) g_main_context_iteration(nullptr, TRUE);
    return 0;
}

void DesktopHost::quit() {
    State* st = m_state.get();
    {
        std::lock_guard lock(st->mutex);
        if (!st->loopRunning) {
            st->quitRequested = true;
            return;
        }
    }
    st->post([st] {
        if (st->window) gtk_widget_destroy(st->window);
    });
}

}  // namespace sl::host
