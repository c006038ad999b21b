#pragma once

#include <QString>
#include <string_view>

namespace kd {

// The comparison code both devices show for a pairing request: the first 6 bytes of
// BLAKE2b-256("kd:pair:1:" + request id + ":" + public key) as upper-case hexadecimal in three
// groups of four, e.g. "3F0A-91C2-7B44".
QString pairingCode(std::string_view publicKey, std::string_view requestId);

// The 68 characters a generated password draws from: no I, O, l, 0 or 1.
inline constexpr std::string_view kPasswordAlphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%&*+-=?";
inline constexpr int kGeneratedPasswordLength = 24;

// A password of 24 characters, each drawn independently and uniformly from the alphabet.
QString generatePassword();

}  // namespace kd
