#include "updater/update_manifest_serialization_context.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <typeinfo>
#include <utility>

namespace Quillmarsh::Updater {
namespace {

using Shared::Responses::UpdateManifest;
using Json = nlohmann::json;

// Declaration order: the order in which members are described and written.
constexpr std::array<JsonPropertyInfo<UpdateManifest>, 5> kProperties{{
    {"version", &UpdateManifest::Version},
    {"downloadUrl", &UpdateManifest::DownloadUrl},
    {"sha256Hash", &UpdateManifest::Sha256Hash},
    {"releaseNotes", &UpdateManifest::ReleaseNotes},
    {"minimumVersion", &UpdateManifest::MinimumVersion},
}};

UpdateManifest CreateUpdateManifest() { return UpdateManifest(); }

// Walks the text for the parser and leaves behind how far it has read, so
// errors found in the SAX events can name a line and column.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    *furthest_ = ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

// Builds the record from the parser's events. Depth counts the open objects
// and arrays; the record is the object at depth 1, and only its own members
// are looked at: everything below them is read over.
class ManifestSaxHandler {
 public:
  ManifestSaxHandler(std::string_view text, const JsonTypeInfo<UpdateManifest>& typeInfo)
      : text_(text), typeInfo_(typeInfo), read_(text.data()) {}

  CountingIterator begin() { return CountingIterator(text_.data(), &read_); }
  CountingIterator end() { return CountingIterator(text_.data() + text_.size(), &read_); }

  bool null() { return Value("null", std::nullopt); }
  bool boolean(bool) { return Value("boolean", std::nullopt); }
  bool number_integer(Json::number_integer_t) { return Number(); }
  bool number_unsigned(Json::number_unsigned_t) { return Number(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Number(); }
  bool string(Json::string_t& value) { return Value("string", std::move(value)); }
  bool binary(Json::binary_t&) { return Value("binary", std::nullopt); }

  bool start_object(std::size_t) {
    if (!Value("object", std::nullopt) || !Enter()) return false;
    if (depth_ == 1) record_ = typeInfo_.CreateObject();
    return true;
  }
  bool key(Json::string_t& name) {
    if (depth_ != 1) return true;
    const auto& properties = typeInfo_.Properties;
    const auto match = std::find_if(properties.begin(), properties.end(),
                                    [&](const auto& property) { return property.Name == name; });
    pending_ = match != properties.end() ? &*match : nullptr;
    return true;
  }
  bool end_object() { return Leave(); }
  bool start_array(std::size_t) { return Value("array", std::nullopt) && Enter(); }
  bool end_array() { return Leave(); }

  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    error_ = error.what();
    return false;
  }

  /// Throws the error that ended the parse, if any.
  std::optional<UpdateManifest> Result(bool parsed) {
    if (error_) throw JsonException(*error_);
    if (!parsed) throw JsonException("parse error: the document could not be read");
    // The parser ends the text at a NUL byte as if at its end; the document
    // ends only at the real end.
    if (read_ != text_.data() && read_[-1] == '\0') {
      Fail("syntax error while parsing value - unexpected NUL byte; expected end of input");
      throw JsonException(*error_);
    }
    if (isNull_) return std::nullopt;
    return std::move(record_);
  }

 private:
  // A value at the current depth: a scalar, or an object or array about to open.
  bool Value(std::string_view kind, std::optional<std::string> text) {
    if (depth_ == 0) {
      if (kind == "null") {
        isNull_ = true;
      } else if (kind != "object") {
        return Fail("type must be object or null, but is " + std::string(kind));
      }
      return true;
    }
    if (depth_ != 1 || pending_ == nullptr) return true;
    const JsonPropertyInfo<UpdateManifest>& property = *std::exchange(pending_, nullptr);
    if (kind != "string" && kind != "null") {
      return Fail("member '" + std::string(property.Name) + "' must be string or null, but is " +
                  std::string(kind));
    }
    (*record_).*property.Member = std::move(text);
    return true;
  }

  bool Number() {
    // A number is only known to have ended once the parser has read the
    // character after it; that character is no digit, and not part of the
    // number's position.
    const char* const read = read_;
    if (read_ != text_.data() && (read_[-1] < '0' || read_[-1] > '9')) --read_;
    const bool accepted = Value("number", std::nullopt);
    read_ = read;
    return accepted;
  }

  bool Enter() {
    if (++depth_ > typeInfo_.Options->MaxDepth) {
      return Fail("nesting depth exceeds " + std::to_string(typeInfo_.Options->MaxDepth));
    }
    return true;
  }

  bool Leave() {
    --depth_;
    return true;
  }

  // The position in the parser's own terms: the line, and the column of the
  // last character read.
  bool Fail(const std::string& what) {
    const std::string_view read = text_.substr(0, static_cast<std::size_t>(read_ - text_.data()));
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    const std::size_t lineStart = read.rfind('\n');
    const std::size_t column =
        lineStart == std::string_view::npos ? read.size() : read.size() - lineStart - 1;
    error_ = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
             ": " + what;
    return false;
  }

  std::string_view text_;
  const JsonTypeInfo<UpdateManifest>& typeInfo_;
  const char* read_;
  int depth_ = 0;
  const JsonPropertyInfo<UpdateManifest>* pending_ = nullptr;
  std::optional<UpdateManifest> record_;
  bool isNull_ = false;
  std::optional<std::string> error_;
};

void WriteString(std::string& out, const std::optional<std::string>& value) {
  out += value ? Json(*value).dump() : "null";
}

}  // namespace

const UpdateManifestSerializationContext& UpdateManifestSerializationContext::Default() {
  static const UpdateManifestSerializationContext instance(GeneratedSerializerOptions());
  return instance;
}

const JsonSerializerOptions& UpdateManifestSerializationContext::GeneratedSerializerOptions() {
  static const JsonSerializerOptions options;
  return options;
}

UpdateManifestSerializationContext::UpdateManifestSerializationContext()
    : UpdateManifestSerializationContext(GeneratedSerializerOptions()) {}

UpdateManifestSerializationContext::UpdateManifestSerializationContext(
    const JsonSerializerOptions& options)
    : options_(options),
      updateManifest_{{typeid(Shared::Responses::UpdateManifest), &options_, this},
                      &CreateUpdateManifest,
                      kProperties,
                      &UpdateManifestSerializeHandler},
      string_{{typeid(std::string), &options_, this}, nullptr, {}, nullptr} {}

const JsonTypeInfoBase* UpdateManifestSerializationContext::GetTypeInfo(
    std::type_index type) const {
  if (type == updateManifest_.Type) return &updateManifest_;
  if (type == string_.Type) return &string_;
  return nullptr;
}

std::string UpdateManifestSerializationContext::UpdateManifestSerializeHandler(
    const std::optional<Shared::Responses::UpdateManifest>& value) {
  if (!value) return "null";
  std::string out = "{";
  try {
    for (std::size_t i = 0; i < kProperties.size(); ++i) {
      out += i == 0 ? "\n  \"" : ",\n  \"";
      out.append(kProperties[i].Name).append("\": ");
      WriteString(out, (*value).*kProperties[i].Member);
    }
  } catch (const Json::exception& e) {
    // Text that is not valid UTF-8 cannot be written as JSON.
    throw JsonException(e.what());
  }
  out += "\n}";
  return out;
}

std::optional<Shared::Responses::UpdateManifest> Deserialize(
    std::string_view text, const JsonTypeInfo<Shared::Responses::UpdateManifest>& typeInfo) {
  // The parser would skip a byte-order mark; a document starts with its value.
  if (text.starts_with("\xEF\xBB\xBF")) {
    throw JsonException(
        "parse error at line 1, column 1: syntax error while parsing value - byte-order mark "
        "is not allowed; expected '[', '{', or a literal");
  }
  ManifestSaxHandler handler(text, typeInfo);
  const bool parsed = Json::sax_parse(handler.begin(), handler.end(), &handler,
                                      Json::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/typeInfo.Options->AllowComments);
  return handler.Result(parsed);
}

}  // namespace Quillmarsh::Updater
