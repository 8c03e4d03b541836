// The local server over real HTTP on a loopback port: the token and cookie,
// the Host and same-origin checks, routing, content types, security headers,
// and the shell's actions answering with re-rendered regions.
#include "server/asset_table.hpp"
#include "server/local_server.hpp"
#include "ui/dialog.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"

#include <brotli/decode.h>
#include <zlib.h>
#include <gtest/gtest.h>

#include <functional>
#include <httplib.h>

#include <mutex>

namespace sl {
namespace {

using workspace::SettingKey;
using workspace::WorkspaceState;

ui::Texts table(std::string code, ui::TextTable t) {
    return ui::Texts(std::move(code), std::make_shared<ui::TextTable>(std::move(t)));
}

struct TestDialog {
    bool open = false;
};

class Harness {
public:
    workspace::Workspace ws;
    workspace::Screen screen;
    workspace::ActionRegistry actions;
    workspace::Shell shell{ws, screen, actions};
    server::BrowserServices services;
    server::LocalServer server{ws, screen, actions, services, &services};

    std::mutex mutex;
    std::vector<SettingKey> writes;
    std::vector<std::string> savedKeys;
    int saveAllCount = 0;
    bool failSave = false;
    workspace::Settings lastSaved;

    explicit Harness(bool keyring = true) {
        workspace::LanguageSupport langs;
        langs.languages = {{"en", "English"}, {"tr", "Türkçe"}};
        langs.load = [](const std::string& code) {
            if (code == "tr") return table("tr", {{"title", "Astroloji Günlüğü"}, {"apiKeySaved", "API Anahtarı kaydedildi!"}});
            return table("en", {{"title", "Astrology Journal"},
                                {"apiKeySaved", "API Key saved successfully!"},
                                {"databaseFailed", "The database could not be opened."},
                                {"apiKeySessionOnly", "Kept for this run only."},
                                {"apiKeySavedThisRunOnly", "Saved; the key lasts until the program closes."},
                                {"settingsSaveFailed", "Not saved: {error}"},
                                {"apiKeyStoredNote", "A key is saved."}});
        };
        workspace::SettingsStore store;
        store.write = [this](const workspace::Settings&, SettingKey k) {
            std::lock_guard l(mutex);
            writes.push_back(k);
        };
        store.saveAll = [this](const workspace::Settings& s) -> std::expected<void, std::string> {
            std::lock_guard l(mutex);
            ++saveAllCount;
            lastSaved = s;
            if (failSave) return std::unexpected(std::string("cannot write in /data: No space left on device"));
            return {};
        };
        store.saveApiKey = [this, keyring](const std::string& k) {
            std::lock_guard l(mutex);
            savedKeys.push_back(k);
            return keyring;
        };
        workspace::registerShell(shell, langs, store);
        // A test dialog, to exercise the shell's dialog actions.
        screen.addDialog({"test-dialog", [](const WorkspaceState& s) { return s.slice<TestDialog>().open; },
                          [](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
                              ui::DialogModel m;
                              m.id = "test-dialog";
                              m.title = "Test";
                              m.enlargeable = true;
                              m.enlarged = s.enlargedDialogs.contains("test-dialog");
                              ui::renderDialog(h, m, t, [&] { h.text("inside"); });
                          },
                          [](WorkspaceState& s) { s.slice<TestDialog>().open = false; }});
        // A test-only action that saves a file through the native services.
        actions.add("test", "export", [](workspace::ActionContext& cx) {
            auto r = cx.services().saveText("\xEF\xBB\xBF" "a,b\n", "clients \"all\".csv");
            if (!r) cx.alert(r.error());
            cx.noRerender();
        });
        server::ServerOptions o;
        o.bodyLimit = 1 << 20;
        port = *server.bind(o);
        server.start();
        cookie = "sl_session_" + std::to_string(port) + "=" + server.token();
    }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_decompress(false);
        return c;
    }
    httplib::Headers authed(httplib::Headers extra = {}) {
        extra.emplace("Cookie", cookie);
        return extra;
    }
    httplib::Headers sameOrigin() {
        return authed({{"Origin", "http://127.0.0.1:" + std::to_string(port)}});
    }
    httplib::Result post(const std::string& path, const std::string& form, httplib::Headers h) {
        auto c = client();
        return c.Post(path, h, form, "application/x-www-form-urlencoded");
    }

    int port = 0;
    std::string cookie;
};

class ServerHttp : public ::testing::Test {
protected:
    Harness h;
};

TEST_F(ServerHttp, WithoutTheCookieEverythingIsRefusedWithNoData) {
    auto c = h.client();
    for (auto path : {"/", "/app.css", "/vendor/htmx.min.js", "/clients/42", "/view/app", "/download/x"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 403) << path;
        EXPECT_EQ(r->body, "Forbidden") << path;
        EXPECT_EQ(r->get_header_value("Set-Cookie"), "") << path;
    }
    auto wrong = c.Get("/?token=" + std::string(64, '0'));
    EXPECT_EQ(wrong->status, 403);
    auto wrongCookie = c.Get("/", {{"Cookie", "sl_session_" + std::to_string(h.port) + "=" + std::string(64, 'a')}});
    EXPECT_EQ(wrongCookie->status, 403);
    // A POST with no cookie changes nothing, even from our own origin.
    auto p = c.Post("/act/settings/toggle", {{"Origin", "http://127.0.0.1:" + std::to_string(h.port)}}, "", "application/x-www-form-urlencoded");
    EXPECT_EQ(p->status, 403);
    EXPECT_FALSE(h.ws.read([](const WorkspaceState& s) { return s.settingsOpen; }));
}

TEST_F(ServerHttp, TokenIsTradedForAStrictHttpOnlyCookie) {
    auto c = h.client();
    auto r = c.Get("/?token=" + h.server.token());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), "/");
    auto setCookie = r->get_header_value("Set-Cookie");
    EXPECT_EQ(setCookie, h.cookie + "; HttpOnly; SameSite=Strict; Path=/");
    EXPECT_EQ(r->body.find(h.server.token()), std::string::npos);

    auto page = c.Get("/", {{"Cookie", h.cookie}});
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<div id=\"app\""), std::string::npos);
    EXPECT_NE(page->body.find("Astrology Journal"), std::string::npos);
    EXPECT_EQ(h.server.url(), "http://127.0.0.1:" + std::to_string(h.port) + "/?token=" + h.server.token());
    // Loading the token URL again (a reload) still drops the token from the address.
    EXPECT_EQ(c.Get("/?token=" + h.server.token(), {{"Cookie", h.cookie}})->status, 303);
}

TEST_F(ServerHttp, ForeignHostIsRefused) {
    auto c = h.client();
    auto p = std::to_string(h.port);
    for (std::string host : {"evil.example:" + p, std::string("127.0.0.1:1"), std::string("localhost"),
                             "127.0.0.1." + p}) {
        auto r = c.Get("/", h.authed({{"Host", host}}));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << host;
        EXPECT_EQ(r->body.find("Starledger"), std::string::npos);
    }
    EXPECT_EQ(c.Get("/", h.authed({{"Host", "localhost:" + p}}))->status, 200);
}

TEST_F(ServerHttp, CrossOriginPostIsRefusedAndChangesNothing) {
    auto p = std::to_string(h.port);
    struct Case {
        httplib::Headers headers;
        int status;
    } cases[] = {
        {h.authed({{"Origin", "http://evil.example"}}), 403},
        {h.authed({{"Origin", "http://127.0.0.1:1"}, {"Sec-Fetch-Site", "same-origin"}}), 403},
        {h.authed({{"Sec-Fetch-Site", "cross-site"}}), 403},
        {h.authed(), 403},  // neither header: not from a page of ours
    };
    for (auto& c : cases) {
        auto r = h.post("/act/settings/toggle", "", c.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
    }
    EXPECT_FALSE(h.ws.read([](const WorkspaceState& s) { return s.settingsOpen; }));
    EXPECT_EQ(h.post("/act/settings/toggle", "", h.authed({{"Sec-Fetch-Site", "same-origin"}}))->status, 200);
    EXPECT_TRUE(h.ws.read([](const WorkspaceState& s) { return s.settingsOpen; }));
    EXPECT_EQ(h.post("/act/settings/toggle", "", h.authed({{"Origin", "http://localhost:" + p}}))->status, 200);
    EXPECT_FALSE(h.ws.read([](const WorkspaceState& s) { return s.settingsOpen; }));
}

TEST_F(ServerHttp, GetNeverChangesStateAndOtherMethodsAreRefused) {
    auto c = h.client();
    auto r = c.Get("/act/settings/toggle", h.authed());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);  // an unknown GET path is the main page
    EXPECT_NE(r->body.find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_EQ(c.Get("/act/shell/language?lang=tr", h.authed())->status, 200);
    EXPECT_EQ(c.Get("/view/settings", h.authed())->status, 200);
    h.ws.read([](const WorkspaceState& s) {
        EXPECT_FALSE(s.settingsOpen);
        EXPECT_EQ(s.texts.code(), "en");
    });
    EXPECT_TRUE(h.writes.empty());
    EXPECT_EQ(c.Put("/act/settings/toggle", h.sameOrigin(), "", "text/plain")->status, 405);
    EXPECT_EQ(c.Delete("/act/settings/toggle", h.sameOrigin())->status, 405);
    EXPECT_FALSE(h.ws.read([](const WorkspaceState& s) { return s.settingsOpen; }));
}

TEST_F(ServerHttp, FallbackRoutingAndContentTypes) {
    auto c = h.client();
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/index.html", "text/html; charset=utf-8"},
        {"/clients/42/card", "text/html; charset=utf-8"},
        {"/fonts/nope.woff2", "text/html; charset=utf-8"},
        {"/app.css", "text/css; charset=utf-8"},
        {"/app.js", "text/javascript; charset=utf-8"},
        {"/vendor/htmx.min.js", "text/javascript; charset=utf-8"},
        {"/icons/logo.svg", "image/svg+xml"},
        {"/logo.png", "image/png"},
        {"/fonts/inter-latin-400-normal.woff2", "font/woff2"},
    };
    for (const auto& cs : cases) {
        auto r = c.Get(cs.path, h.authed());
        ASSERT_TRUE(r) << cs.path;
        EXPECT_EQ(r->status, 200) << cs.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), cs.type) << cs.path;
        // Security headers on every response.
        EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
        EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));
        if (std::string(cs.type).starts_with("text/html")) {
            EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
        }
    }
    auto refused = c.Get("/");
    EXPECT_EQ(refused->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(refused->get_header_value("Content-Security-Policy"), "");
}

TEST_F(ServerHttp, BrotliWhenAcceptedOtherwiseDecompressed) {
    auto c = h.client();
    const auto* entry = server::findAsset(server::builtinAssets(), "/app.css");
    ASSERT_NE(entry, nullptr);
    auto plain = c.Get("/app.css", h.authed({{"Accept-Encoding", "gzip, deflate"}}));
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(plain->body, server::decompressedBody(*entry));
    EXPECT_NE(plain->body.find("--paper-bg"), std::string::npos);

    auto br = c.Get("/app.css", h.authed({{"Accept-Encoding", "gzip, br"}}));
    EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
    std::string out(entry->rawSize, '\0');
    std::size_t n = out.size();
    ASSERT_EQ(BrotliDecoderDecompress(br->body.size(), reinterpret_cast<const uint8_t*>(br->body.data()), &n,
                                      reinterpret_cast<uint8_t*>(out.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(out, plain->body);

    auto again = c.Get("/app.css", h.authed({{"If-None-Match", br->get_header_value("ETag")}}));
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
}

// Rendered HTML (the page, a region, an action's answer) is brotli for a
// client that accepts it, else gzip for one that takes that, and decodes to
// what a client taking neither gets.
TEST_F(ServerHttp, RenderedHtmlIsBrotliOrGzipWhenAccepted) {
    auto c = h.client();
    auto unbrotli = [](const std::string& body) {
        std::string out(body.size() * 40 + 4096, '\0');
        std::size_t n = out.size();
        if (BrotliDecoderDecompress(body.size(), reinterpret_cast<const uint8_t*>(body.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
            return std::string("(not brotli)");
        out.resize(n);
        return out;
    };
    auto ungzip = [](const std::string& body) {
        z_stream z{};
        if (inflateInit2(&z, 15 + 16) != Z_OK) return std::string("(no inflater)");
        std::string out(body.size() * 40 + 4096, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = static_cast<uInt>(body.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_FINISH);
        out.resize(z.total_out);
        inflateEnd(&z);
        return rc == Z_STREAM_END ? out : std::string("(not gzip)");
    };
    struct Case {
        const char* what;
        std::function<httplib::Result(const httplib::Headers&)> request;
    } cases[] = {
        {"the page", [&](const httplib::Headers& x) { return c.Get("/", h.authed(x)); }},
        {"a region", [&](const httplib::Headers& x) { return c.Get("/view/app", h.authed(x)); }},
        {"an action", [&](const httplib::Headers& x) {
             auto headers = h.sameOrigin();
             headers.insert(x.begin(), x.end());
             return c.Post("/act/shell/language", headers, "lang=en", "application/x-www-form-urlencoded");
         }},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        auto plain = cs.request({{"Accept-Encoding", "identity, gzip;q=0"}});
        ASSERT_EQ(plain->status, 200);
        EXPECT_FALSE(plain->has_header("Content-Encoding"));
        ASSERT_GT(plain->body.size(), 1024u);
        auto br = cs.request({{"Accept-Encoding", "gzip, deflate, br"}});
        ASSERT_EQ(br->status, 200);
        EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
        EXPECT_EQ(br->get_header_value("Vary"), "Accept-Encoding");
        EXPECT_LT(br->body.size(), plain->body.size());
        EXPECT_EQ(unbrotli(br->body), plain->body);
        auto gz = cs.request({{"Accept-Encoding", "gzip, deflate, br;q=0"}});
        ASSERT_EQ(gz->status, 200);
        EXPECT_EQ(gz->get_header_value("Content-Encoding"), "gzip");
        EXPECT_LT(gz->body.size(), plain->body.size());
        EXPECT_EQ(ungzip(gz->body), plain->body);
    }
}

TEST_F(ServerHttp, ActionsAnswerWithOutOfBandRegions) {
    auto r = h.post("/act/settings/toggle", "", h.sameOrigin());
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_TRUE(r->body.starts_with("<div hx-swap-oob=\"morph\" id=\"settings\"")) << r->body.substr(0, 80);
    EXPECT_NE(r->body.find("id=\"settings-form\""), std::string::npos);

    EXPECT_EQ(h.post("/act/settings/nope", "", h.sameOrigin())->status, 404);
    EXPECT_EQ(h.post("/act/settings/house-system", "house-system=topocentric", h.sameOrigin())->status, 400);
    EXPECT_EQ(h.post("/act/shell/language", "lang=xx", h.sameOrigin())->status, 400);
}

// The birthplace search is the atlas until the online geocoder is chosen;
// the choice is stored at once and the panel says which one is in use.
TEST_F(ServerHttp, GeocoderChoiceStoresAtOnce) {
    h.ws.read([](const WorkspaceState& s) { EXPECT_FALSE(s.settings.onlineGeocoder); });
    ASSERT_EQ(h.post("/act/settings/toggle", "", h.sameOrigin())->status, 200);
    auto on = h.post("/act/settings/geocoder", "geocoder=online", h.sameOrigin());
    ASSERT_EQ(on->status, 200);
    EXPECT_NE(on->body.find("value=\"online\" checked"), std::string::npos);
    h.ws.read([](const WorkspaceState& s) { EXPECT_TRUE(s.settings.onlineGeocoder); });
    ASSERT_EQ(h.post("/act/settings/geocoder", "geocoder=atlas", h.sameOrigin())->status, 200);
    h.ws.read([](const WorkspaceState& s) { EXPECT_FALSE(s.settings.onlineGeocoder); });
    EXPECT_EQ(h.writes, (std::vector<SettingKey>{SettingKey::Geocoder, SettingKey::Geocoder}));
    for (const char* bad : {"geocoder=Online", "geocoder=", "geocoder=https%3A%2F%2Fexample.org", ""})
        EXPECT_EQ(h.post("/act/settings/geocoder", bad, h.sameOrigin())->status, 400) << bad;
    h.ws.read([](const WorkspaceState& s) { EXPECT_FALSE(s.settings.onlineGeocoder); });
}

TEST_F(ServerHttp, HouseSystemAndOrbsStoreAtOnce) {
    ASSERT_EQ(h.post("/act/settings/house-system", "house-system=whole-sign", h.sameOrigin())->status, 200);
    // An orb typed as 20 is stored as 15.
    ASSERT_EQ(h.post("/act/settings/orb", "aspect=square&orb-on-square=1&orb-square=20", h.sameOrigin())->status, 200);
    // Disabling: the orb field is not submitted, the stored orb stays.
    ASSERT_EQ(h.post("/act/settings/orb", "aspect=square", h.sameOrigin())->status, 200);
    // Enabling a minor aspect with its default orb.
    ASSERT_EQ(h.post("/act/settings/orb", "aspect=quincunx&orb-on-quincunx=1&orb-quincunx=abc", h.sameOrigin())->status, 200);
    h.ws.read([](const WorkspaceState& s) {
        EXPECT_EQ(s.settings.houseSystem, "whole-sign");
        EXPECT_EQ(s.settings.aspectOrbs.at("square").orb, 15);
        EXPECT_FALSE(s.settings.aspectOrbs.at("square").enabled);
        EXPECT_TRUE(s.settings.aspectOrbs.at("quincunx").enabled);
        EXPECT_EQ(s.settings.aspectOrbs.at("quincunx").orb, 0);  // unreadable → 0
    });
    EXPECT_EQ(h.writes, (std::vector<SettingKey>{SettingKey::HouseSystem, SettingKey::AspectOrbs, SettingKey::AspectOrbs,
                                                 SettingKey::AspectOrbs}));
    EXPECT_EQ(h.post("/act/settings/orb", "aspect=bogus", h.sameOrigin())->status, 400);
}

TEST_F(ServerHttp, EditsStayInMemoryUntilSave) {
    h.post("/act/settings/toggle", "", h.sameOrigin());
    std::string form =
        "settings-form=1&astrologer-name=%20Jane%20&target-amount=12.5&target-currency=%E2%82%AC"
        "&api-key=%20AIzaKEY%20&model-choice=__custom__&house-system=koch";
    ASSERT_EQ(h.post("/act/settings/edit", form, h.sameOrigin())->status, 200);
    EXPECT_TRUE(h.writes.empty());
    EXPECT_EQ(h.saveAllCount, 0);
    h.ws.read([](const WorkspaceState& s) {
        EXPECT_EQ(s.settings.astrologerName, " Jane ");
        EXPECT_EQ(s.settings.geminiModel, "");  // "Custom Model..." chosen: the model is emptied
    });

    auto r = h.post("/act/settings/save", form + "&model-custom=%20my-model%20", h.sameOrigin());
    ASSERT_EQ(r->status, 200);
    auto events = r->get_header_value("HX-Trigger-After-Settle");
    EXPECT_NE(events.find("API Key saved successfully!"), std::string::npos) << events;
    EXPECT_EQ(h.saveAllCount, 1);
    EXPECT_EQ(h.lastSaved.astrologerName, "Jane");
    EXPECT_EQ(h.lastSaved.targetAmount, "12.5");
    EXPECT_EQ(h.lastSaved.targetCurrency, "€");
    EXPECT_EQ(h.lastSaved.houseSystem, "koch");
    EXPECT_EQ(h.savedKeys, std::vector<std::string>{"AIzaKEY"});
    h.ws.read([](const WorkspaceState& s) {
        EXPECT_FALSE(s.settingsOpen);  // Save closes the panel
        EXPECT_TRUE(s.keyringAvailable);
    });
}

TEST(ServerHttpNoKeyring, PanelSaysTheKeyIsKeptForThisRunOnly) {
    Harness h(false);
    h.post("/act/settings/save", "settings-form=1&api-key=k", h.sameOrigin());
    h.post("/act/settings/toggle", "", h.sameOrigin());
    auto page = h.client().Get("/", h.authed());
    EXPECT_NE(page->body.find("Kept for this run only."), std::string::npos);
    EXPECT_EQ(page->body.find("logError"), std::string::npos);
}

TEST_F(ServerHttp, AFailedSaveIsReportedAsAFailureAndThePanelStaysOpen) {
    h.post("/act/settings/toggle", "", h.sameOrigin());
    h.failSave = true;
    auto r = h.post("/act/settings/save", "settings-form=1&astrologer-name=Jane", h.sameOrigin());
    ASSERT_EQ(r->status, 200);
    auto events = r->get_header_value("HX-Trigger-After-Settle");
    EXPECT_NE(events.find("Not saved: cannot write in /data: No space left on device"), std::string::npos) << events;
    EXPECT_EQ(events.find("API Key saved successfully!"), std::string::npos) << events;
    EXPECT_TRUE(h.ws.read([](const WorkspaceState& s) { return s.settingsOpen; }));
}

// A key with a line break inside is refused (it would break the request
// header it travels in); line breaks around a pasted key are trimmed.
TEST_F(ServerHttp, AnApiKeyWithALineBreakInsideIsRefused) {
    for (const char* key : {"AIza%0DX", "AIza%0AX", "AIza%0D%0AX-Injected%3A%201"}) {
        auto r = h.post("/act/settings/save", std::string("settings-form=1&api-key=") + key, h.sameOrigin());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << key;
        EXPECT_EQ(r->get_header_value("SL-Field"), "api-key") << key;
    }
    EXPECT_TRUE(h.savedKeys.empty());
    EXPECT_EQ(h.saveAllCount, 0);
    ASSERT_EQ(h.post("/act/settings/save", "settings-form=1&api-key=%0AAIzaOK%0D%0A", h.sameOrigin())->status, 200);
    EXPECT_EQ(h.savedKeys, std::vector<std::string>{"AIzaOK"});
}

TEST_F(ServerHttp, TheStoredKeyNeverGoesBackToThePage) {
    h.post("/act/settings/save", "settings-form=1&api-key=AIzaSECRET", h.sameOrigin());
    h.post("/act/settings/toggle", "", h.sameOrigin());
    auto page = h.client().Get("/", h.authed());
    EXPECT_EQ(page->body.find("AIzaSECRET"), std::string::npos);
    EXPECT_NE(page->body.find("A key is saved."), std::string::npos);
    // Saving with the field left empty keeps the key; the remove box clears it.
    h.post("/act/settings/save", "settings-form=1&api-key=", h.sameOrigin());
    h.post("/act/settings/save", "settings-form=1&api-key=&api-key-remove=1", h.sameOrigin());
    EXPECT_EQ(h.savedKeys, (std::vector<std::string>{"AIzaSECRET", "AIzaSECRET", ""}));
    h.post("/act/settings/toggle", "", h.sameOrigin());
    EXPECT_EQ(h.client().Get("/", h.authed())->body.find("A key is saved."), std::string::npos);
}

TEST(ServerHttpNoKeyring, SaveSaysTheKeyLastsOnlyUntilTheProgramCloses) {
    Harness h(false);
    auto r = h.post("/act/settings/save", "settings-form=1&api-key=k", h.sameOrigin());
    auto events = r->get_header_value("HX-Trigger-After-Settle");
    EXPECT_NE(events.find("Saved; the key lasts until the program closes."), std::string::npos) << events;
    // Without a key there is nothing to lose: the usual message.
    r = h.post("/act/settings/save", "settings-form=1&api-key-remove=1", h.sameOrigin());
    EXPECT_NE(r->get_header_value("HX-Trigger-After-Settle").find("API Key saved successfully!"), std::string::npos);
}

TEST_F(ServerHttp, TaxRowsAddEditRemove) {
    auto so = h.sameOrigin();
    h.post("/act/settings/edit", "settings-form=1&tax-enabled=1", so);
    h.post("/act/settings/tax-add", "settings-form=1&tax-enabled=1", so);
    h.post("/act/settings/tax-add", "settings-form=1&tax-enabled=1&tax-label-0=GST&tax-rate-0=150", so);
    h.post("/act/settings/edit", "settings-form=1&tax-enabled=1&tax-label-1=QST&tax-rate-1=9.975&tax-compound-1=1", so);
    h.ws.read([](const WorkspaceState& s) {
        ASSERT_EQ(s.settings.tax.components.size(), 2u);
        EXPECT_EQ(s.settings.tax.components[0].label, "GST");
        EXPECT_EQ(s.settings.tax.components[0].rate, 100);  // clamped to [0, 100]
        EXPECT_EQ(s.settings.tax.components[1].rate, 9.975);
        EXPECT_TRUE(s.settings.tax.components[1].compound);
    });
    EXPECT_EQ(h.post("/act/settings/tax-remove", "index=7", so)->status, 400);
    h.post("/act/settings/tax-remove", "index=0", so);
    h.ws.read([](const WorkspaceState& s) {
        ASSERT_EQ(s.settings.tax.components.size(), 1u);
        EXPECT_EQ(s.settings.tax.components[0].label, "QST");
    });
    h.post("/act/settings/edit", "settings-form=1", so);  // box unticked
    EXPECT_FALSE(h.ws.read([](const WorkspaceState& s) { return s.settings.tax.enabled; }));
}

TEST_F(ServerHttp, LanguageSwitchReRendersAndIsStored) {
    auto r = h.post("/act/shell/language", "lang=tr", h.sameOrigin());
    ASSERT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("Astroloji Günlüğü"), std::string::npos);
    EXPECT_EQ(h.writes, std::vector<SettingKey>{SettingKey::Lang});
    auto page = h.client().Get("/", h.authed());
    EXPECT_NE(page->body.find("<html lang=\"tr\">"), std::string::npos);
}

TEST_F(ServerHttp, DatabaseStateIsShownInsteadOfData) {
    auto c = h.client();
    auto loading = c.Get("/", h.authed());
    EXPECT_NE(loading->body.find("hx-get=\"/view/app\""), std::string::npos);  // polls while loading
    h.ws.databaseOpened(false, "could not connect <to> server");
    auto failed = c.Get("/", h.authed());
    EXPECT_EQ(failed->body.find("hx-get=\"/view/app\""), std::string::npos);
    EXPECT_NE(failed->body.find("The database could not be opened."), std::string::npos);
    EXPECT_NE(failed->body.find("could not connect &lt;to&gt; server"), std::string::npos);
}

TEST_F(ServerHttp, BrowserModeSaveBecomesAOneTimeDownload) {
    auto r = h.post("/act/test/export", "", h.sameOrigin());
    ASSERT_EQ(r->status, 200);
    EXPECT_TRUE(r->body.empty());
    auto events = r->get_header_value("HX-Trigger-After-Settle");
    auto at = events.find("/download/");
    ASSERT_NE(at, std::string::npos) << events;
    auto url = events.substr(at, events.find('"', at) - at);
    auto c = h.client();
    auto d = c.Get(url, h.authed());
    ASSERT_EQ(d->status, 200);
    EXPECT_EQ(d->body, "\xEF\xBB\xBF" "a,b\n");
    EXPECT_EQ(d->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(d->get_header_value("Content-Disposition").rfind("attachment; filename=\"clients all.csv\"", 0), 0u);
    EXPECT_EQ(c.Get(url, h.authed())->status, 404);
}

TEST_F(ServerHttp, DialogClosesAndForgetsItsEnlargedState) {
    h.ws.edit([](WorkspaceState& s) { s.slice<TestDialog>().open = true; });
    auto r = h.post("/act/shell/toggle-enlarge", "dialog=test-dialog", h.sameOrigin());
    ASSERT_EQ(r->status, 200);
    EXPECT_TRUE(r->body.starts_with("<div hx-swap-oob=\"morph\" id=\"dialogs\""));
    EXPECT_NE(r->body.find("dialog-enlarged"), std::string::npos);
    ASSERT_EQ(h.post("/act/shell/close-dialog", "dialog=test-dialog", h.sameOrigin())->status, 200);
    h.ws.read([](const WorkspaceState& s) {
        EXPECT_FALSE(s.slice<TestDialog>().open);
        EXPECT_TRUE(s.enlargedDialogs.empty());  // opens normal-sized next time
    });
    EXPECT_EQ(h.post("/act/shell/close-dialog", "dialog=nope", h.sameOrigin())->status, 400);
}

TEST_F(ServerHttp, OversizedBodyIsRefused) {
    std::string big(2 << 20, 'x');
    auto r = h.post("/act/settings/edit", "astrologer-name=" + big, h.sameOrigin());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(h.ws.read([](const WorkspaceState& s) { return s.settings.astrologerName; }), "");
}

}  // namespace
}  // namespace sl
