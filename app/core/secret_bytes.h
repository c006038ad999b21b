#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace kd {

// A plain buffer for key bytes, decrypted payloads and decoded secrets. It is overwritten with
// zeros when it goes away or is moved from, on every path. Fixed size: it never reallocates, so
// no unzeroed copy is ever left behind. Move-only; copy() makes an explicit second buffer.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  SecretBytes(const void* data, std::size_t size);
  static SecretBytes fromText(std::string_view text) { return SecretBytes(text.data(), text.size()); }

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  SecretBytes copy() const { return SecretBytes(data(), size()); }
  unsigned char* data() noexcept { return m_data.get(); }
  const unsigned char* data() const noexcept { return m_data.get(); }
  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(data()), m_size}; }
  // Shortens the buffer; the bytes cut off are zeroed at once.
  void truncate(std::size_t size) noexcept;
  void wipe() noexcept;

 private:
  std::unique_ptr<unsigned char[]> m_data;
  std::size_t m_size = 0;
};

}  // namespace kd
