#pragma once

#include <string>

namespace Quillmarsh::Shared::Hubs {

/// What a client connected to IChatHub hears from its room.
class IChatHubReceiver {
 public:
  virtual ~IChatHubReceiver() = default;

  virtual void OnJoin(const std::string& userName) = 0;
  virtual void OnLeave(const std::string& userName) = 0;
  virtual void OnMessage(const std::string& userName, const std::string& message) = 0;
};

}  // namespace Quillmarsh::Shared::Hubs
