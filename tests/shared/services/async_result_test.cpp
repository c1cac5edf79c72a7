/*
 * Checks at compile time that the service and hub interfaces declare each operation with the
 * expected signature and a virtual destructor, then at run time how UnaryResult and AsyncResult
 * complete. A Source hands out results that stay pending until SetValue, which resumes a coroutine
 * suspended on them on the setting thread and wakes any thread blocked in Get. FromValue and
 * FromError build results that are already finished. A result completes once, and later SetValue
 * calls leave its value as it was.
 */
#include "shared/services/async_result.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "shared/services/auth_service.h"
#include "shared/services/greeter_service.h"
#include "shared/services/hubs/chat_hub.h"
#include "shared/services/hubs/chat_hub_receiver.h"
#include "shared/services/my_first_service.h"

namespace Quillmarsh::Tests {
namespace {

using Shared::Services::AsyncResult;
using Shared::Services::UnaryResult;

// Each operation of the interfaces, by name, with its parameter types and its
// kind of result: a unary result carrying one value, a hub completion
// carrying none, or nothing for the receiver's callbacks.
template <class Member, class Expected>
constexpr bool kDeclaredAs = std::is_same_v<Member, Expected>;
namespace Services = Shared::Services;
namespace Hubs = Shared::Hubs;
using Text = const std::string&;
// Member-pointer types are compared exactly, so changing a parameter's constness or reference, the
// result kind or the owning class fails the build here rather than at some caller.
static_assert(kDeclaredAs<decltype(&Services::IAuthService::LoginAsync),
                          UnaryResult<Shared::Responses::LoginResponse> (Services::IAuthService::*)(
                              const Shared::Requests::LoginRequest&)>);
static_assert(
    kDeclaredAs<decltype(&Services::IAuthService::VerifyHWIDAsync),
                UnaryResult<Shared::Responses::VerifyHWIDResponse> (Services::IAuthService::*)(
                    const Shared::Requests::VerifyHWIDRequest&)>);
static_assert(kDeclaredAs<decltype(&Services::IGreeterService::SayHelloAsync),
                          UnaryResult<std::string> (Services::IGreeterService::*)()>);
static_assert(kDeclaredAs<decltype(&Services::IGreeterService::SayHelloAnonymousAsync),
                          UnaryResult<std::string> (Services::IGreeterService::*)()>);
static_assert(kDeclaredAs<decltype(&Services::IMyFirstService::SumAsync),
                          UnaryResult<std::int32_t> (Services::IMyFirstService::*)(std::int32_t,
                                                                                   std::int32_t)>);
// Hub operations take their texts by const reference and give back an AsyncResult<void>, which
// signals completion without carrying a value.
static_assert(kDeclaredAs<decltype(&Hubs::IChatHub::JoinAsync),
                          AsyncResult<void> (Hubs::IChatHub::*)(Text, Text)>);
static_assert(
    kDeclaredAs<decltype(&Hubs::IChatHub::LeaveAsync), AsyncResult<void> (Hubs::IChatHub::*)()>);
static_assert(kDeclaredAs<decltype(&Hubs::IChatHub::SendMessageAsync),
                          AsyncResult<void> (Hubs::IChatHub::*)(Text)>);
// Receiver callbacks return void, so there is nothing for the caller to await.
static_assert(
    kDeclaredAs<decltype(&Hubs::IChatHubReceiver::OnJoin), void (Hubs::IChatHubReceiver::*)(Text)>);
static_assert(kDeclaredAs<decltype(&Hubs::IChatHubReceiver::OnLeave),
                          void (Hubs::IChatHubReceiver::*)(Text)>);
static_assert(kDeclaredAs<decltype(&Hubs::IChatHubReceiver::OnMessage),
                          void (Hubs::IChatHubReceiver::*)(Text, Text)>);
// Implementations are destroyed through the interface.
static_assert(std::has_virtual_destructor_v<Services::IAuthService> &&
              std::has_virtual_destructor_v<Services::IGreeterService> &&
              std::has_virtual_destructor_v<Services::IMyFirstService> &&
              std::has_virtual_destructor_v<Hubs::IChatHub> &&
              std::has_virtual_destructor_v<Hubs::IChatHubReceiver>);

// The least a coroutine needs to co_await a result.
struct Detached {
  // Both suspend points are suspend_never, so the coroutine runs at once up to its first co_await
  // and frees its own frame when it finishes; no handle is kept, which is why Detached holds
  // nothing.
  struct promise_type {
    Detached get_return_object() { return {}; }
    std::suspend_never initial_suspend() { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    // An exception escaping the coroutine, such as one rethrown from an awaited failed result,
    // ends the process instead of being lost.
    void unhandled_exception() { std::terminate(); }
  };
};

// co_await binds tighter than +, so this awaits pending and then adds one: 41 becomes 42.
// resumed_on records which thread ran the code after the await.
Detached AddOne(UnaryResult<int> pending, int& out, std::thread::id& resumed_on) {
  out = co_await pending + 1;
  resumed_on = std::this_thread::get_id();
}

// Returns a finished result, so Get on it does not block.
struct Adder final : Shared::Services::IMyFirstService {
  UnaryResult<std::int32_t> SumAsync(std::int32_t x, std::int32_t y) override {
    return UnaryResult<std::int32_t>::FromValue(x + y);
  }
};

TEST(AsyncResultTest, CompletesAwaitersAndWaiters) {
  Adder adder;
  EXPECT_EQ(adder.SumAsync(2, 3).Get(), 5);

  UnaryResult<int>::Source source;
  int out = 0;
  std::thread::id resumed_on;
  // AddOne runs until it awaits the unset result and then returns here, so out is still 0.
  AddOne(source.Result(), out, resumed_on);
  EXPECT_EQ(out, 0) << "still waiting";
  // SetValue resumes AddOne on this thread, so after join both out and resumed_on are already
  // written.
  std::thread completer([&] { source.SetValue(41); });
  const auto completer_id = completer.get_id();
  completer.join();
  EXPECT_EQ(out, 42);
  EXPECT_EQ(resumed_on, completer_id);
  source.SetValue(7);  // completes once; ignored
  EXPECT_EQ(source.Result().Get(), 41);
}

TEST(AsyncResultTest, CarriesErrorsAndVoid) {
  // The stored exception_ptr is rethrown by Get.
  auto failed =
      UnaryResult<int>::FromError(std::make_exception_ptr(std::runtime_error("no such user")));
  EXPECT_THROW(failed.Get(), std::runtime_error);

  AsyncResult<void>::Source done;
  std::thread later([&] { done.SetValue(); });
  // Get blocks until the other thread calls SetValue; with void nothing comes back.
  done.Result().Get();
  later.join();
  // Once completed, await_ready reports true, so a later co_await would not suspend.
  EXPECT_TRUE(done.Result().await_ready());
}

}  // namespace
}  // namespace Quillmarsh::Tests
