#pragma once
// The sample practice of "Load Demo Data": three clients (two active, one
// passive) and four sessions. Names, example.com addresses and phone numbers
// from the ranges kept free for fiction (UK 020 7946 0xxx, US 555-01xx) are
// the same in every language; referral sources, tags, topics, notes and
// next-session focus are in Turkish when the interface is Turkish and in
// English otherwise. The clients carry no coordinates: they are looked up
// when first needed.
#include <string>
#include <vector>

namespace sl::backup {

struct DemoSession {
    std::string session_date, topic, notes, next_session_focus;
    int fee = 0;
    std::string currency;
};

struct DemoClient {
    std::string name, birth_date, birth_time, birth_place, email, phone, referral_source, status, tags;
    std::vector<DemoSession> sessions;
};

std::vector<DemoClient> demoClients(bool turkish);

}  // namespace sl::backup
