/*
 * Owns a fixed heap buffer and zeroes it with sodium_memzero before it is freed or handed over.
 */
#include "core/secret_bytes.h"

#include <sodium.h>

#include <cstring>
#include <utility>

namespace kd {

// A size of 0 allocates nothing and leaves the data pointer null.
SecretBytes::SecretBytes(std::size_t size)
    : m_data(size ? std::make_unique<unsigned char[]>(size) : nullptr), m_size(size) {}

SecretBytes::SecretBytes(const void* source, std::size_t size) : SecretBytes(size) {
  if (size) std::memcpy(m_data.get(), source, size);
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // Our own bytes are zeroed before the other buffer takes their place.
    wipe();
    m_data = std::move(other.m_data);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

SecretBytes::~SecretBytes() {
  wipe();
}

void SecretBytes::truncate(std::size_t size) noexcept {
  // The buffer never grows. Truncating 10 bytes to 4 zeroes the last 6 and keeps the allocation.
  if (size >= m_size) return;
  sodium_memzero(m_data.get() + size, m_size - size);
  m_size = size;
}

void SecretBytes::wipe() noexcept {
  if (m_data) sodium_memzero(m_data.get(), m_size);
  m_data.reset();
  m_size = 0;
}

}  // namespace kd
