#pragma once

#include <string>

#include "shared/services/async_result.h"

namespace Quillmarsh::Shared::Hubs {

/// Completes when the hub has taken the call; carries no value.
using HubCompletion = Services::AsyncResult<void>;

/// A chat room that a client joins under a name. What the room tells its
/// members comes back through IChatHubReceiver.
class IChatHub {
 public:
  virtual ~IChatHub() = default;

  virtual HubCompletion JoinAsync(const std::string& roomName, const std::string& userName) = 0;
  virtual HubCompletion LeaveAsync() = 0;
  virtual HubCompletion SendMessageAsync(const std::string& message) = 0;
};

}  // namespace Quillmarsh::Shared::Hubs
