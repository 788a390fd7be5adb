#pragma once
// The messages users see for the host's failure codes (named in host/settings/message_codes.h).

#include "host/settings/message_codes.h"

#include <optional>
#include <string_view>

namespace lumisett::host {

struct HostMessage {
    std::string_view caption;
    std::string_view text;
};

// The message for a failure code (−2 .. −14); nothing for codes that show no message.
std::optional<HostMessage> HostMessageFor(int code);

// Shows the message for `code` through the message layer; other codes show nothing.
void ShowHostMessage(int code);

} // namespace lumisett::host
