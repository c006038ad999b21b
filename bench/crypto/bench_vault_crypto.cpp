// Our derivation and envelopes against bare libsodium calls on the same data, side by side.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <vector>

#include "crypto/vault_crypto.h"
#include "formats/base64.h"

namespace {

// Built on the first call and then shared by every case that goes through VaultCrypto.
const kd::VaultCrypto& crypto() {
  static const kd::VaultCrypto instance;
  return instance;
}

const QString kPassword = QStringLiteral("uma senha do cofre razoavelmente longa");
// A fixed salt gives every derivation, ours and bare, the same input; 16 bytes is the salt length
// crypto_pwhash takes.
constexpr std::array<unsigned char, 16> kSalt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Each iteration of an envelope case makes 10,000 round trips of 1 KiB plaintexts.
constexpr int kEnvelopes = 10000;
constexpr std::size_t kPlaintextBytes = 1024;
// The same associated data is bound into every encryption and must be given unchanged to
// decryption, or the AEAD refuses to open the envelope.
constexpr std::string_view kAAD =
    "kd:item:1:9b2f6c1e-5a7d-4c3b-8e21-0f4d6a9c7b11:1b4e28ba-2fa1-41d2-883f-0016d3cca427:"
    "5d0c7e3a-8f41-4b6e-9a2d-3c7f1e0b9a64:12";

void ourDerive(benchmark::State& state) {
  for (auto _ : state) {
    // One full derivation per iteration; key.size() is kept observable so the call cannot be
    // dropped.
    kd::GuardedKey key = crypto().derive(kPassword, kSalt);
    benchmark::DoNotOptimize(key.size());
  }
}

void bareDerive(benchmark::State& state) {
  // Converted once, outside the loop, so only the hash is timed.
  const QByteArray password = kPassword.toUtf8();
  std::array<unsigned char, 32> key{};
  for (auto _ : state) {
    // Argon2id with opslimit 3 and memlimit 67108864 bytes (64 MiB); a non-zero return marks the
    // run as failed.
    if (crypto_pwhash(key.data(), key.size(), password.constData(),
                      static_cast<unsigned long long>(password.size()), kSalt.data(), 3, 67108864,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
      state.SkipWithError("crypto_pwhash failed");
    }
    benchmark::DoNotOptimize(key.data());
  }
}

// Called before each timed loop, so generating the 10,000 random texts is never measured.
std::vector<std::string> plaintexts() {
  std::vector<std::string> texts(kEnvelopes, std::string(kPlaintextBytes, '\0'));
  for (auto& text : texts) randombytes_buf(text.data(), text.size());
  return texts;
}

// encrypt + decrypt through VaultCrypto: guarded key, Base64, the JSON record.
void ourEnvelopes(benchmark::State& state) {
  const auto texts = plaintexts();
  const kd::GuardedKey key = kd::GuardedKey::random(32);
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // Encrypt and decrypt every text in turn; SetItemsProcessed then reports 10,000 items per
      // iteration.
      const kd::Json envelope = crypto().encrypt(text, key, kAAD);
      const kd::SecretBytes plain = crypto().decrypt(envelope, key, kAAD);
      benchmark::DoNotOptimize(plain.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

// The same, as the vault opens a batch: one read scope of the key around all of it.
void ourEnvelopesInOneScope(benchmark::State& state) {
  const auto texts = plaintexts();
  const kd::GuardedKey key = kd::GuardedKey::random(32);
  for (auto _ : state) {
    // The span is not used: the scope only surrounds the batch, so the difference from
    // ourEnvelopes is what the per-item handling of the key costs.
    key.read([&](std::span<const unsigned char>) {
      for (const std::string& text : texts) {
        const kd::Json envelope = crypto().encrypt(text, key, kAAD);
        const kd::SecretBytes plain = crypto().decrypt(envelope, key, kAAD);
        benchmark::DoNotOptimize(plain.data());
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

// The same work with bare calls: a random nonce, then the AEAD both ways. To show where the
// difference goes, the key can also sit in guarded memory (a read scope, i.e. two mprotect
// calls, per encryption and per decryption), and the nonce and ciphertext can also make the
// trip through Base64 text.
enum class BareMode { plainKey, guardedKey, guardedKeyAndBase64 };

void bareEnvelopes(benchmark::State& state, BareMode mode) {
  const auto texts = plaintexts();
  std::array<unsigned char, 32> plainKey{};
  crypto_aead_xchacha20poly1305_ietf_keygen(plainKey.data());
  // The guarded copy holds the same key bytes, so the three modes encrypt with one key.
  const kd::GuardedKey guardedKey = kd::GuardedKey::copyOf(plainKey);
  // In plainKey mode the array is passed straight through; the other modes open a read scope for
  // each call.
  const auto withKey = [&](auto use) {
    return mode == BareMode::plainKey ? use(std::span<const unsigned char>(plainKey)) : guardedKey.read(use);
  };
  // Room for the plaintext plus the 16-byte Poly1305 tag: 1024 + 16 = 1040 bytes, allocated once
  // and reused.
  std::vector<unsigned char> ciphertext(kPlaintextBytes + 16);
  std::vector<unsigned char> plain(kPlaintextBytes);
  std::array<unsigned char, 24> nonce{};
  const auto* aad = reinterpret_cast<const unsigned char*>(kAAD.data());
  for (auto _ : state) {
    for (const std::string& text : texts) {
      unsigned long long length = 0;
      // XChaCha20 takes a 24-byte nonce; a fresh random one per encryption keeps nonces from
      // repeating under the one key.
      randombytes_buf(nonce.data(), nonce.size());
      withKey([&](std::span<const unsigned char> key) {
        return crypto_aead_xchacha20poly1305_ietf_encrypt(
            ciphertext.data(), &length, reinterpret_cast<const unsigned char*>(text.data()), text.size(), aad,
            kAAD.size(), nullptr, nonce.data(), key.data());
      });
      // The decoded copies are discarded and decryption still reads the binary buffers, so only
      // the cost of the trip is measured.
      if (mode == BareMode::guardedKeyAndBase64) {
        benchmark::DoNotOptimize(kd::fromBase64(kd::toBase64(nonce)).data());
        benchmark::DoNotOptimize(kd::fromBase64(kd::toBase64(ciphertext)).data());
      }
      const int opened = withKey([&](std::span<const unsigned char> key) {
        return crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, ciphertext.data(),
                                                          ciphertext.size(), aad, kAAD.size(), nonce.data(),
                                                          key.data());
      });
      // Non-zero means the tag did not verify over this ciphertext, nonce and associated data.
      if (opened != 0) state.SkipWithError("decryption failed");
      benchmark::DoNotOptimize(plain.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

}  // namespace

// Derivations are pinned to 8 iterations instead of the library's own estimate of how many to run.
BENCHMARK(bareDerive)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);
BENCHMARK(ourDerive)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);
BENCHMARK_CAPTURE(bareEnvelopes, plainKey, BareMode::plainKey)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK_CAPTURE(bareEnvelopes, guardedKey, BareMode::guardedKey)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK_CAPTURE(bareEnvelopes, guardedKeyAndBase64, BareMode::guardedKeyAndBase64)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK(ourEnvelopes)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(ourEnvelopesInOneScope)->Unit(benchmark::kMillisecond)->Repetitions(3);

BENCHMARK_MAIN();
