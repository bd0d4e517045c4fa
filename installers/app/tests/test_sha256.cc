// The digest the loader checks the window module with, against the standard's
// examples and the same message fed in pieces.
#include <string>

#include <gtest/gtest.h>

#include "sha256.h"

namespace velmora {
namespace {

// Catches a wrong round, padding or length encoding (the 55/56/64-byte
// messages sit on the padding's edges).
TEST(Sha256, KnownDigests) {
  struct digestCase {
    std::string message;
    const char* hex;
  };
  const digestCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256Hex(c.message), c.hex) << c.message.size() << " bytes";
}

// Catches a buffer that loses or repeats bytes when the message comes in pieces.
TEST(Sha256, PiecesGiveTheSameDigest) {
  std::string message;
  for (int i = 0; i < 1000; ++i) message += static_cast<char>(i * 7 + 3);
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    sha256 h;
    for (std::size_t at = 0; at < message.size(); at += piece) h.update(message.data() + at, std::min(piece, message.size() - at));
    EXPECT_EQ(h.hexDigest(), sha256Hex(message)) << piece;
  }
}

}  // namespace
}  // namespace velmora
