#pragma once

#include <condition_variable>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace Quillmarsh::Shared::Services {

/// The result of a remote call that completes once, with a value (none for
/// void) or an error. It can be co_awaited, or waited for with Get(). The side
/// that does the work keeps an AsyncResult<T>::Source and completes it; an
/// awaiting coroutine is resumed on the thread that completes it.
template <class T>
class AsyncResult {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    std::mutex mutex;
    std::condition_variable completed;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
    bool done = false;
  };

 public:
  class Source {
   public:
    Source() : state_(std::make_shared<State>()) {}
    AsyncResult Result() const { return AsyncResult(state_); }

    template <class... Value>
    void SetValue(Value&&... value) {
      Complete([&](State& state) { state.value.emplace(std::forward<Value>(value)...); });
    }
    void SetError(std::exception_ptr error) {
      Complete([&](State& state) { state.error = std::move(error); });
    }

   private:
    template <class Fill>
    void Complete(Fill fill) {
      std::coroutine_handle<> continuation;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->done) return;  // a result completes once; later calls are ignored
        fill(*state_);
        state_->done = true;
        continuation = std::exchange(state_->continuation, nullptr);
      }
      state_->completed.notify_all();
      if (continuation) continuation.resume();
    }

    std::shared_ptr<State> state_;
  };

  /// A result that is already complete with the value.
  template <class... Value>
  requires(std::is_void_v<T> ? sizeof...(Value) == 0
                             : std::is_constructible_v<T, Value...>) static AsyncResult
      FromValue(Value&&... value) {
    Source source;
    source.SetValue(std::forward<Value>(value)...);
    return source.Result();
  }
  static AsyncResult FromError(std::exception_ptr error) {
    Source source;
    source.SetError(std::move(error));
    return source.Result();
  }

  bool await_ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }
  bool await_suspend(std::coroutine_handle<> continuation) {
    std::lock_guard lock(state_->mutex);
    if (state_->done) return false;  // completed meanwhile: go on at once
    state_->continuation = continuation;
    return true;
  }
  T await_resume() { return Take(); }

  /// Waits until the result is complete; rethrows its error.
  T Get() {
    {
      std::unique_lock lock(state_->mutex);
      state_->completed.wait(lock, [this] { return state_->done; });
    }
    return Take();
  }

 private:
  explicit AsyncResult(std::shared_ptr<State> state) : state_(std::move(state)) {}

  T Take() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

  std::shared_ptr<State> state_;
};

/// The result of a unary service call: one value of T.
template <class T>
using UnaryResult = AsyncResult<T>;

}  // namespace Quillmarsh::Shared::Services
