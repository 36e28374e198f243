// The objects behind the cookies an agent hands out (open objects,
// listings). A cookie is used only once it is found here, so a stale or
// made-up one is refused instead of followed.
#ifndef TREVALO_AGENTS_SUPPORT_COOKIES_H_
#define TREVALO_AGENTS_SUPPORT_COOKIES_H_

#include <memory>
#include <mutex>
#include <unordered_map>

#include "trvcmn/object.h"

namespace trvagent {

template <typename T>
class Cookies {
 public:
  AGENT_COOKIE Add(std::unique_ptr<T> object) {
    const auto cookie = reinterpret_cast<AGENT_COOKIE>(object.get());
    std::lock_guard<std::mutex> lock(mu_);
    live_.emplace(cookie, std::move(object));
    return cookie;
  }
  // Null for a cookie that is not live. The caller uses one cookie from
  // one thread at a time.
  T* Find(AGENT_COOKIE cookie) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = live_.find(cookie);
    return it == live_.end() ? nullptr : it->second.get();
  }
  // False for a cookie that is not live.
  bool Remove(AGENT_COOKIE cookie) {
    std::unique_ptr<T> gone;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = live_.find(cookie);
    if (it == live_.end()) return false;
    gone = std::move(it->second);
    live_.erase(it);
    return true;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    live_.clear();
  }

 private:
  std::mutex mu_;
  std::unordered_map<AGENT_COOKIE, std::unique_ptr<T>> live_;
};

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_COOKIES_H_
