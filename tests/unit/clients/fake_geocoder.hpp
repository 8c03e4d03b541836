#pragma once
// A stand-in for the geocoding service: a real HTTP server on 127.0.0.1 (a
// random port) answering GET /v1/search with whatever the test sets, and
// recording every request's query keys. Point the code at it with
// options() or by setting STARLEDGER_GEOCODING_URL to url().
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sl::testing {

class FakeGeocoder {
public:
    struct Request {
        std::map<std::string, std::string> query;  // decoded keys and values
        std::string rawTarget;                      // path and query as sent
    };

    FakeGeocoder() {
        m_server.Get("/v1/search", [this](const httplib::Request& req, httplib::Response& res) {
            Request r;
            for (const auto& [k, v] : req.params) r.query[k] = v;
            r.rawTarget = req.target;
            int status;
            std::string body;
            std::chrono::milliseconds delay;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(r);
                auto it = m_byName.find(r.query["name"]);
                body = it != m_byName.end() ? it->second : m_body;
                status = m_status;
                delay = m_delay;
            }
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            res.status = status;
            res.set_content(body, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeGeocoder() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The answer to every request (unless answerFor matches its name).
    void answer(std::string body, int status = 200) {
        std::lock_guard lock(m_mutex);
        m_body = std::move(body);
        m_status = status;
    }
    // The body answered when the query key `name` equals `name`.
    void answerFor(const std::string& name, std::string body) {
        std::lock_guard lock(m_mutex);
        m_byName[name] = std::move(body);
    }
    void delay(std::chrono::milliseconds d) {
        std::lock_guard lock(m_mutex);
        m_delay = d;
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::map<std::string, std::string> m_byName;
    std::string m_body = R"({"results":[]})";
    int m_status = 200;
    std::chrono::milliseconds m_delay{0};
};

// An answer with one result, shaped like the service's.
inline std::string placeJson(const std::string& name, const std::string& admin1, const std::string& country,
                             const std::string& code, double lat, double lon, const std::string& tz) {
    return "{\"name\":\"" + name + "\",\"admin1\":\"" + admin1 + "\",\"country\":\"" + country +
           "\",\"country_code\":\"" + code + "\",\"latitude\":" + std::to_string(lat) +
           ",\"longitude\":" + std::to_string(lon) + ",\"timezone\":\"" + tz + "\"}";
}
inline std::string answerWith(const std::vector<std::string>& entries) {
    std::string s = "{\"results\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
    return s + "],\"generationtime_ms\":0.5}";
}

}  // namespace sl::testing
