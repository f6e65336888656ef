// Bytes as a test report shows them: printable ASCII as it is, every other
// byte as <XX>.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string shown(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
    return out;
}
