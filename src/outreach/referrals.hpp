#pragma once
// Where clients come from: referral sources grouped by their normalised text,
// and clients whose referral source names another client (the referrer).
#include "outreach/records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace sl::outreach {

// Trimmed, lower case (Unicode, as a browser folds it), runs of white space
// as one blank.
std::string normaliseReferral(std::string_view text);

struct ReferralSource {
    std::string text;  // the source as its first client wrote it
    int count = 0;
    std::vector<std::string> names;  // its clients, in list order
};

struct Referrer {
    std::string clientId;
    std::string name;
    std::vector<std::string> referred;  // names of the clients it referred
};

struct ReferralSummary {
    int withSource = 0;  // clients with a non-blank source
    std::vector<ReferralSource> sources;  // count descending, then source text
    std::vector<Referrer> referrers;      // number referred descending, then name
};

// A client R is the referrer of C when R's normalised name is at least 3
// characters long and equals, or is contained in, C's normalised source
// (never C itself); among several the longest name wins, the first met on
// equal length.
ReferralSummary summariseReferrals(const std::vector<OutreachClient>& clients, std::string_view lang = "en");

// The bar width of a source: round(count / clients with a source × 100) %.
int sourceBarPercent(int count, int withSource);

}  // namespace sl::outreach
