#pragma once

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>

#include "shared/records/update_manifest.h"

namespace Quillmarsh::Updater {

/// A manifest document that cannot be read; the message says why and where.
class JsonException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The rules under which manifest documents are read and written. The reader
/// takes MaxDepth and AllowComments from here; the other rules are fixed.
struct JsonSerializerOptions {
  /// Member names are the property names with a lower-case first letter.
  bool CamelCaseMemberNames = true;
  /// Member names match exactly; "Version" is not "version".
  bool CaseInsensitiveMemberNames = false;
  /// Every member is written, an absent one as null.
  bool IgnoreNever = true;
  bool WriteIndented = true;
  bool AllowComments = false;
  bool AllowTrailingCommas = false;
  /// Levels of objects and arrays, the top-level value being the first.
  int MaxDepth = 64;
};

/// One text member of a record: its JSON name and where it lives.
template <class T>
struct JsonPropertyInfo {
  std::string_view Name;
  std::optional<std::string> T::*Member;
};

class UpdateManifestSerializationContext;

struct JsonTypeInfoBase {
  std::type_index Type;
  const JsonSerializerOptions* Options;
  /// The binding that made this description.
  const UpdateManifestSerializationContext* OriginatingResolver;
};

/// How a type is read and written. Value types such as text have no members.
template <class T>
struct JsonTypeInfo : JsonTypeInfoBase {
  T (*CreateObject)() = nullptr;
  std::span<const JsonPropertyInfo<T>> Properties;
  std::string (*SerializeHandler)(const std::optional<T>&) = nullptr;
};

/// The JSON binding of the update manifest.
class UpdateManifestSerializationContext {
 public:
  /// The shared instance, made on first use and never replaced.
  static const UpdateManifestSerializationContext& Default();
  /// The binding's own options, whatever an instance was made with.
  static const JsonSerializerOptions& GeneratedSerializerOptions();

  UpdateManifestSerializationContext();
  explicit UpdateManifestSerializationContext(const JsonSerializerOptions& options);
  // Descriptions point back at the instance and its options.
  UpdateManifestSerializationContext(const UpdateManifestSerializationContext&) = delete;
  UpdateManifestSerializationContext& operator=(const UpdateManifestSerializationContext&) = delete;

  const JsonSerializerOptions& Options() const { return options_; }
  /// The same object on every call.
  const JsonTypeInfo<Shared::Responses::UpdateManifest>& UpdateManifest() const {
    return updateManifest_;
  }
  const JsonTypeInfo<std::string>& String() const { return string_; }
  /// Null for a type this binding does not describe.
  const JsonTypeInfoBase* GetTypeInfo(std::type_index type) const;

  /// Writes the record indented, all members in declaration order; an absent
  /// record or member is written as null.
  static std::string UpdateManifestSerializeHandler(
      const std::optional<Shared::Responses::UpdateManifest>& value);

 private:
  JsonSerializerOptions options_;
  JsonTypeInfo<Shared::Responses::UpdateManifest> updateManifest_;
  JsonTypeInfo<std::string> string_;
};

/// Decodes one whole manifest document: a record for an object, none for the
/// document null. Throws JsonException for anything else.
std::optional<Shared::Responses::UpdateManifest> Deserialize(
    std::string_view text, const JsonTypeInfo<Shared::Responses::UpdateManifest>& typeInfo);

}  // namespace Quillmarsh::Updater
