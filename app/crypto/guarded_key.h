#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace kd {

// A secret key in libsodium guarded memory: its own pages, locked against swapping, surrounded
// by guard pages and kept at no-access protection except inside a read or write scope.
// Move-only; the owner disposes it (or lets it go out of scope). Disposing twice is harmless,
// and a default-constructed or moved-from key holds nothing.
//
// A key is used from one thread at a time; it may be handed to another thread by moving it.
class GuardedKey {
 public:
  GuardedKey() noexcept = default;
  // A key of `size` zero bytes.
  explicit GuardedKey(std::size_t size);
  static GuardedKey random(std::size_t size);
  static GuardedKey copyOf(std::span<const unsigned char> bytes);

  GuardedKey(GuardedKey&& other) noexcept;
  GuardedKey& operator=(GuardedKey&& other) noexcept;
  GuardedKey(const GuardedKey&) = delete;
  GuardedKey& operator=(const GuardedKey&) = delete;
  ~GuardedKey() { dispose(); }

  // Frees the guarded memory (libsodium zeroes it first).
  void dispose() noexcept;
  bool holdsKey() const noexcept { return m_data != nullptr; }
  // The key's length in bytes; 0 once disposed.
  std::size_t size() const noexcept { return m_size; }

  // Calls `use` with the key bytes, readable only for the duration of the call.
  // Reading a key that holds nothing raises a TypeFailure.
  template <typename Use>
  decltype(auto) read(Use&& use) const {
    ReadScope scope(*this);
    return std::forward<Use>(use)(std::span<const unsigned char>(m_data, m_size));
  }

  // Calls `fill` with the key bytes, writable only for the duration of the call.
  template <typename Fill>
  decltype(auto) write(Fill&& fill) {
    WriteScope scope(*this);
    return std::forward<Fill>(fill)(std::span<unsigned char>(m_data, m_size));
  }

  // A second key with the same bytes.
  GuardedKey copy() const;
  // Compares two keys in constant time; keys of different lengths are never equal.
  bool sameBytes(const GuardedKey& other) const;

 private:
  class ReadScope {
   public:
    explicit ReadScope(const GuardedKey& key);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    const GuardedKey& m_key;
  };
  class WriteScope {
   public:
    explicit WriteScope(GuardedKey& key);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

   private:
    GuardedKey& m_key;
  };

  unsigned char* m_data = nullptr;
  std::size_t m_size = 0;
  // Nested reads of the same key: the memory goes back to no-access when the last one ends.
  mutable int m_readers = 0;
};

}  // namespace kd
