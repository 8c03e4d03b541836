#include "i18n/collation.hpp"

#include "i18n/languages.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <stdexcept>
#include <string>

namespace sl::i18n {

struct Collator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

Collator::Collator(std::string_view code) {
    auto impl = std::make_shared<Impl>();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc = icu::Locale::forLanguageTag(std::string(localeOf(code)), status);
    if (U_SUCCESS(status)) impl->collator.reset(icu::Collator::createInstance(loc, status));
    if (U_FAILURE(status) || !impl->collator)
        throw std::runtime_error(std::string("no collator for ") + std::string(localeOf(code)));
    impl->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    m_impl = std::move(impl);
}

int Collator::compare(std::string_view a, std::string_view b) const {
    // Collator::compareUTF8 is a const operation; ICU documents const
    // collator methods as safe for concurrent use.
    UErrorCode status = U_ZERO_ERROR;
    auto r = m_impl->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                           icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a.compare(b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string Collator::sortKey(std::string_view text) const {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string key(static_cast<std::size_t>(u.length()) * 4 + 16, '\0');
    for (;;) {
        int32_t n = m_impl->collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (n <= 0) return std::string(text);
        if (static_cast<std::size_t>(n) <= key.size()) {
            key.resize(static_cast<std::size_t>(n) - 1);  // without the terminating 0
            return key;
        }
        key.assign(static_cast<std::size_t>(n), '\0');
    }
}

}  // namespace sl::i18n
