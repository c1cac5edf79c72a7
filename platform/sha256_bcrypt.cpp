/*
 * Computes SHA-256 through Windows CNG. The constructor opens the SHA-256 provider and then a hash
 * object from it, Update feeds bytes, and Final writes the 32-byte digest. Impl owns both handles,
 * so a constructor that throws part way still frees what it opened. Every failure becomes
 * std::runtime_error carrying the NTSTATUS in hex.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/sha256.h"

namespace Quillmarsh::Platform {

namespace {

[[noreturn]] void ThrowStatus(const char* operation, NTSTATUS status) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: NTSTATUS 0x%08lx", operation,
                static_cast<unsigned long>(status));
  throw std::runtime_error(text);
}

}  // namespace

struct Sha256::Impl {
  BCRYPT_ALG_HANDLE Algorithm = nullptr;
  BCRYPT_HASH_HANDLE Hash = nullptr;

  // The hash goes before the provider it was created from.
  ~Impl() {
    if (Hash != nullptr) BCryptDestroyHash(Hash);
    if (Algorithm != nullptr) BCryptCloseAlgorithmProvider(Algorithm, 0);
  }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  if (const NTSTATUS status =
          BCryptOpenAlgorithmProvider(&impl_->Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
      status < 0) {
    // Reset so that ~Impl, which still runs when the constructor throws, closes no handle this
    // call did not open.
    impl_->Algorithm = nullptr;
    ThrowStatus("cannot create SHA-256 digest", status);
  }
  // Windows 7 and later keep the hash object's memory themselves.
  if (const NTSTATUS status =
          BCryptCreateHash(impl_->Algorithm, &impl_->Hash, nullptr, 0, nullptr, 0, 0);
      status < 0) {
    impl_->Hash = nullptr;
    ThrowStatus("cannot start SHA-256 digest", status);
  }
}

// Defined here, where Impl is complete, because std::unique_ptr must see that type to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::byte> data) {
  // BCryptHashData counts in ULONG; a larger span goes in pieces.
  while (!data.empty()) {
    // A piece is at most 1 GiB, so 3 GiB goes in as three calls.
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(data.size(), 1u << 30));
    if (const NTSTATUS status = BCryptHashData(
            impl_->Hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data())), piece, 0);
        status < 0) {
      ThrowStatus("cannot update SHA-256 digest", status);
    }
    data = data.subspan(piece);
  }
}

// After BCryptFinishHash the hash object is finished, and nothing here starts it again, so Final
// is meant to be called once.
std::array<std::uint8_t, 32> Sha256::Final() {
  std::array<std::uint8_t, 32> digest{};
  if (const NTSTATUS status = BCryptFinishHash(impl_->Hash, digest.data(), digest.size(), 0);
      status < 0) {
    ThrowStatus("cannot finish SHA-256 digest", status);
  }
  return digest;
}

}  // namespace Quillmarsh::Platform
