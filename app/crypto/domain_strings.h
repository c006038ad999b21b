#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kd {

// Associated data and hash inputs of the vault: each names its purpose and format version, so a
// record moved to another account, key generation, item or revision no longer opens.
namespace domain {
// Associated data of the PIN-protected local record.
inline constexpr std::string_view kDevicePin = "kd:device-pin:1";

std::string rootKeyAAD(std::string_view userId, std::string_view keyId);
std::string recoveryAAD(std::string_view userId, std::string_view keyId);
std::string itemAAD(std::string_view userId, std::string_view itemId, std::string_view keyId,
                    std::int64_t revision);
std::string pairingInput(std::string_view requestId, std::string_view publicKey);
}  // namespace domain

}  // namespace kd
