/*
 * Finds the MessagePack formatter for a type known only at run time by mapping its type_index to
 * its position in Records, then turning that position back into a compile-time index that picks
 * the formatter class at the same place in FormatterClasses. GetFormatter checks the key's library
 * and the answer the key remembers; only on a miss does FirstRequest look the type up and store
 * the cached formatter in the key. The helper's GetFormatter instead builds a new, owned formatter
 * on each call.
 */
#include "shared/formatters/generated_message_pack_resolver.h"

#include <stdexcept>
#include <utility>

namespace MessagePack {

// Both are constant-initialized, so Instance already points at instance_ before any dynamic
// initializer can read it.
constinit const GeneratedMessagePackResolver GeneratedMessagePackResolver::instance_;
constinit const IFormatterResolver* const GeneratedMessagePackResolver::Instance = &instance_;

namespace {

using Records = Contracts::MessagePackRecords;

// Peels one type per level: AtIndex<2, A, B, C> derives from AtIndex<1, B, C> and then AtIndex<0,
// C>, whose Type is C.
template <int Index, class First, class... Rest>
struct AtIndex : AtIndex<Index - 1, Rest...> {};
template <class First, class... Rest>
struct AtIndex<0, First, Rest...> {
  using Type = First;
};
template <int Index, class List>
struct At;
template <int Index, class... Types>
struct At<Index, TypeList<Types...>> {
  using Type = typename AtIndex<Index, Types...>::Type;
};
template <int Index, class List>
using AtT = typename At<Index, List>::Type;

/// Calls visit with std::integral_constant<int, I> for the index I of the
/// record, and returns its result; returns fallback for any other index.
template <class Result, class Visit>
Result AtRecordIndex(int index, Result fallback, Visit visit) {
  // Each fold term is true only for the matching I, after assigning visit's result through the
  // comma, and || ends the fold there. With index 1: I=0 fails, I=1 assigns and stops. An index
  // outside 0..Size-1 matches no term and leaves fallback.
  return [&]<int... I>(std::integer_sequence<int, I...>) {
    Result result = std::move(fallback);
    // Stops at the first index that matches.
    static_cast<void>(
        ((index == I && (result = visit(std::integral_constant<int, I>{}), true)) || ...));
    return result;
  }
  (std::make_integer_sequence<int, Records::Size>{});
}

}  // namespace

const std::unordered_map<std::type_index, int>&
GeneratedMessagePackResolver::GeneratedMessagePackResolverGetFormatterHelper::closedTypeLookup() {
  // Built on the first call only; if a repeated type throws, the static stays uninitialised and
  // the next call builds it again.
  static const std::unordered_map<std::type_index, int> lookup = [] {
    std::unordered_map<std::type_index, int> map;
    map.reserve(Records::Size);
    [&map]<int... I>(std::integer_sequence<int, I...>) {
      auto add = [&map](const std::type_info& type, int index) {
        if (!map.emplace(type, index).second) {
          throw std::logic_error(TypeName(type) + " appears twice in the formatter table");
        }
      };
      (add(typeid(AtT<I, Records>), I), ...);
    }
    (std::make_integer_sequence<int, Records::Size>{});
    return map;
  }();
  return lookup;
}

std::unique_ptr<IMessagePackFormatterBase>
GeneratedMessagePackResolver::GeneratedMessagePackResolverGetFormatterHelper::GetFormatter(
    std::type_index t) {
  const auto& lookup = closedTypeLookup();
  const auto found = lookup.find(t);
  if (found == lookup.end()) return nullptr;
  return AtRecordIndex<std::unique_ptr<IMessagePackFormatterBase>>(
      found->second, nullptr, []<int I>(std::integral_constant<int, I>) {
        return std::unique_ptr<IMessagePackFormatterBase>(
            std::make_unique<AtT<I, FormatterClasses>>());
      });
}

const IMessagePackFormatterBase* GeneratedMessagePackResolver::FirstRequest(const TypeKey& key) {
  static_assert(FormatterClasses::Size == Records::Size);
  static_assert(
      []<int... I>(std::integer_sequence<int, I...>) {
        return (
            std::is_base_of_v<IMessagePackFormatter<AtT<I, Records>>, AtT<I, FormatterClasses>> &&
            ...);
      }(std::make_integer_sequence<int, Records::Size>{}),
      "each formatter sits at its record's place");
  // The key is a type known only at run time, so the per-type cache is
  // reached through the same index table.
  const auto& lookup = GeneratedMessagePackResolverGetFormatterHelper::closedTypeLookup();
  const auto found = lookup.find(key.Type());
  const IMessagePackFormatterBase* formatter =
      found == lookup.end()
          ? nullptr
          : AtRecordIndex<const IMessagePackFormatterBase*>(
                found->second, nullptr, []<int I>(std::integral_constant<int, I>) {
                  return static_cast<const IMessagePackFormatterBase*>(
                      FormatterCache<AtT<I, Records>>::Formatter());
                });
  // The answer, nullptr for a type not in the table included, is stored in the key for
  // GetFormatter's TryGet.
  key.LibraryAnswer.Set(formatter);
  return formatter;
}

const IMessagePackFormatterBase* GeneratedMessagePackResolver::GetFormatter(
    const TypeKey& key) const {
  // Only the ten records name this library's declaration, so every other
  // type is refused at once; a record's key remembers its formatter.
  if (key.Library != &Contracts::ContractsGeneratedMessagePackResolver) return nullptr;
  const IMessagePackFormatterBase* formatter;
  if (key.LibraryAnswer.TryGet(formatter)) [[likely]]
    return formatter;
  return FirstRequest(key);
}

}  // namespace MessagePack

namespace Quillmarsh::Shared {

// constinit demands constant initialization, so this already holds the address of Instance before
// any dynamic initializer runs.
constinit const MessagePack::GeneratedResolverDeclaration ContractsGeneratedMessagePackResolver{
    &MessagePack::GeneratedMessagePackResolver::Instance, 3, 1};

}  // namespace Quillmarsh::Shared
