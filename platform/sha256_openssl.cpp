/*
 * Computes SHA-256 through OpenSSL's EVP interface. The constructor makes a digest context and
 * starts it, Update feeds bytes, and Final writes the digest. Errors carry the text of the newest
 * queued OpenSSL error.
 */
#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <string>

#include "platform/sha256.h"

namespace Quillmarsh::Platform {

namespace {

// The message of the newest queued OpenSSL error, which also empties the
// thread's queue so a later failure does not report a stale cause.
[[noreturn]] void ThrowOpenSslError(const char* operation) {
  // This only peeks at the newest error without taking it off the queue. It gives 0 when nothing
  // is queued, and then the message is the operation alone.
  const unsigned long code = ERR_peek_last_error();
  std::string message = operation;
  if (code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    message += ": ";
    message += text;
  }
  ERR_clear_error();
  throw std::runtime_error(message);
}

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

struct Sha256::Impl {
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> Context;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  impl_->Context.reset(EVP_MD_CTX_new());
  if (!impl_->Context) ThrowOpenSslError("cannot create SHA-256 digest");
  if (EVP_DigestInit_ex(impl_->Context.get(), EVP_sha256(), nullptr) != 1) {
    ThrowOpenSslError("cannot start SHA-256 digest");
  }
}

// Defined here, where Impl is complete, because std::unique_ptr must see that type to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::byte> data) {
  if (EVP_DigestUpdate(impl_->Context.get(), data.data(), data.size()) != 1) {
    ThrowOpenSslError("cannot update SHA-256 digest");
  }
}

std::array<std::uint8_t, 32> Sha256::Final() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // A reported length other than 32 is treated as a failure too.
  if (EVP_DigestFinal_ex(impl_->Context.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    ThrowOpenSslError("cannot finish SHA-256 digest");
  }
  return digest;
}

}  // namespace Quillmarsh::Platform
