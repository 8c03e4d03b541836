#pragma once
// Links the page hands to other programs (WhatsApp's click-to-chat), built
// the way the page's encodeURIComponent would.
#include <string>
#include <string_view>

namespace sl::ui {

// encodeURIComponent: everything but A–Z a–z 0–9 - _ . ! ~ * ' ( ) is
// percent-encoded as UTF-8 bytes.
std::string encodeUriComponent(std::string_view text);

// WhatsApp's click-to-chat link: "https://wa.me/" + digits + "?text=" +
// the encoded message.
std::string whatsappLink(std::string_view digits, std::string_view message);

}  // namespace sl::ui
