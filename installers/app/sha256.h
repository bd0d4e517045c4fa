#pragma once
// SHA-256 (FIPS 180-4), small and dependency-free: the loader checks the window
// module with it before loading, and the command line must not bring in a
// crypto library to start.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class sha256 {
 public:
  sha256();
  /// Adds bytes to the message.
  void update(const void* data, std::size_t size);
  /// The digest of everything added, as 64 lowercase hexadecimal digits. Call once.
  std::string hexDigest();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;      // bytes waiting in buf_
  std::uint64_t length_ = 0;  // message length in bytes
};

/// The digest of s, as sha256::hexDigest gives it.
std::string sha256Hex(std::string_view s);

}  // namespace velmora
