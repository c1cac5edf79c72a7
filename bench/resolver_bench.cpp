// GetFormatter for a record type after its first request: through the
// generated resolver and through the standard chain, beside a plain pointer
// read and the hash lookup that every request used to make.
#include <benchmark/benchmark.h>

#include <typeindex>
#include <unordered_map>

#include "shared/formatters/generated_message_pack_resolver.h"
#include "shared/formatters/messagepack/standard_resolver.h"

namespace {

using MessagePack::IFormatterResolver;
using MessagePack::IMessagePackFormatterBase;
using Record = Quillmarsh::Shared::Requests::LoginRequest;

/// The resolver through a pointer the compiler cannot see through, as a
/// formatter meets it in its options.
const IFormatterResolver* Opaque(const IFormatterResolver* resolver) {
  benchmark::DoNotOptimize(resolver);
  return resolver;
}

void PlainPointerRead(benchmark::State& state) {
  static const IMessagePackFormatterBase* slot =
      MessagePack::GeneratedMessagePackResolver::Instance->GetFormatter<Record>();
  const IMessagePackFormatterBase* const* where = &slot;
  for (auto _ : state) {
    benchmark::DoNotOptimize(where);
    benchmark::DoNotOptimize(*where);
  }
}
BENCHMARK(PlainPointerRead);

// What every request cost before: a hash lookup of the type, then a choice
// over its index and a guarded per-type static.
void HashLookupAndSwitch(benchmark::State& state) {
  static const std::unordered_map<std::type_index, int> lookup = [] {
    std::unordered_map<std::type_index, int> map;
    map.reserve(10);
    map.emplace(typeid(Record), 0);
    map.emplace(typeid(Quillmarsh::Shared::Responses::LoginResponse), 4);
    return map;
  }();
  const IMessagePackFormatterBase* const formatter =
      MessagePack::GeneratedMessagePackResolver::Instance->GetFormatter<Record>();
  for (auto _ : state) {
    const std::type_index key = typeid(Record);
    benchmark::DoNotOptimize(key);
    const auto found = lookup.find(key);
    const IMessagePackFormatterBase* result = nullptr;
    if (found != lookup.end()) {
      switch (found->second) {
        case 0: {
          static const IMessagePackFormatterBase* const cached = formatter;
          result = cached;
          break;
        }
        default:
          break;
      }
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(HashLookupAndSwitch);

void GeneratedResolverTyped(benchmark::State& state) {
  Opaque(MessagePack::GeneratedMessagePackResolver::Instance)->GetFormatter<Record>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Opaque(MessagePack::GeneratedMessagePackResolver::Instance)->GetFormatter<Record>());
  }
}
BENCHMARK(GeneratedResolverTyped);

void GeneratedResolverByKey(benchmark::State& state) {
  const auto& key = MessagePack::TypeKey::Of<Record>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Opaque(MessagePack::GeneratedMessagePackResolver::Instance)->GetFormatter(key));
  }
}
BENCHMARK(GeneratedResolverByKey);

void StandardChainTyped(benchmark::State& state) {
  Opaque(MessagePack::StandardResolver::Instance)->GetFormatter<Record>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Opaque(MessagePack::StandardResolver::Instance)->GetFormatter<Record>());
  }
}
BENCHMARK(StandardChainTyped);

}  // namespace

BENCHMARK_MAIN();
