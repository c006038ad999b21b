/*
 * Keeps a key in libsodium guarded memory and switches its page protection around each use. The
 * constructor allocates, locks, zeroes and sets the pages to no-access. read and write open a
 * scope whose constructor lifts the protection and whose destructor restores it. Read scopes nest
 * through m_readers, so only the last one to end sets no-access again, and a write scope is
 * refused while any read is open.
 */
#include "crypto/guarded_key.h"

#include <sodium.h>

#include <QString>
#include <cstring>

#include "core/failures.h"

namespace kd {

GuardedKey::GuardedKey(std::size_t size) {
  // Guarded allocation needs an initialised libsodium; initialising again is cheap and harmless.
  if (sodium_init() < 0) throw CryptoFailure(QStringLiteral("A biblioteca criptográfica não iniciou."));
  void* memory = sodium_malloc(size);
  if (!memory) throw CryptoFailure(QStringLiteral("Memória protegida indisponível."));
  m_data = static_cast<unsigned char*>(memory);
  m_size = size;
  // sodium_malloc already tries to lock the pages; a refused lock (a low RLIMIT_MEMLOCK) is not
  // fatal there either: the key stays guarded and inaccessible outside its scopes.
  sodium_mlock(m_data, m_size);
  sodium_memzero(m_data, m_size);
  sodium_mprotect_noaccess(m_data);
}

GuardedKey GuardedKey::random(std::size_t size) {
  GuardedKey key(size);
  key.write([](std::span<unsigned char> bytes) { randombytes_buf(bytes.data(), bytes.size()); });
  return key;
}

GuardedKey GuardedKey::copyOf(std::span<const unsigned char> source) {
  GuardedKey key(source.size());
  key.write([&](std::span<unsigned char> bytes) {
    // The check keeps memcpy away from the pointers of an empty span.
    if (!bytes.empty()) std::memcpy(bytes.data(), source.data(), bytes.size());
  });
  return key;
}

GuardedKey::GuardedKey(GuardedKey&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

GuardedKey& GuardedKey::operator=(GuardedKey&& other) noexcept {
  if (this != &other) {
    dispose();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

void GuardedKey::dispose() noexcept {
  if (!m_data) return;
  // sodium_free lifts the protection, zeroes the memory, unlocks and frees it.
  sodium_free(m_data);
  m_data = nullptr;
  m_size = 0;
  // A read scope still open on this key then sees m_data as null and leaves the freed memory
  // alone.
  m_readers = 0;
}

GuardedKey GuardedKey::copy() const {
  // copyOf runs inside this read scope, so the source stays readable while the new key is written.
  return read([](std::span<const unsigned char> bytes) { return copyOf(bytes); });
}

bool GuardedKey::sameBytes(const GuardedKey& other) const {
  if (m_size != other.m_size) return false;
  return read([&](std::span<const unsigned char> mine) {
    // Comparing a key with itself nests two reads of one key, and the counter keeps it readable
    // until both end.
    return other.read([&](std::span<const unsigned char> theirs) {
      return sodium_memcmp(mine.data(), theirs.data(), mine.size()) == 0;
    });
  });
}

GuardedKey::ReadScope::ReadScope(const GuardedKey& key) : m_key(key) {
  if (!m_key.m_data) throw TypeFailure(QStringLiteral("A chave não está mais disponível."));
  // Only the first reader changes the protection. Two nested reads take the counter from 0 to 1 to
  // 2, and it returns to 0 only when the outer read ends.
  if (m_key.m_readers++ == 0) sodium_mprotect_readonly(m_key.m_data);
}

GuardedKey::ReadScope::~ReadScope() {
  if (m_key.m_data && --m_key.m_readers == 0) sodium_mprotect_noaccess(m_key.m_data);
}

GuardedKey::WriteScope::WriteScope(GuardedKey& key) : m_key(key) {
  // Ending a write sets the pages to no-access, which would cut off any reader still inside its
  // scope.
  if (!m_key.m_data || m_key.m_readers != 0) {
    throw TypeFailure(QStringLiteral("A chave não pode ser alterada agora."));
  }
  sodium_mprotect_readwrite(m_key.m_data);
}

GuardedKey::WriteScope::~WriteScope() {
  if (m_key.m_data) sodium_mprotect_noaccess(m_key.m_data);
}

}  // namespace kd
