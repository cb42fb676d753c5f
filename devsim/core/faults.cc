/*
 * Plans faults at named points for tests: Arm sets a fault for a number of requests, and Take,
 * called at each point, counts the hit and hands out the armed fault. A hold fault instead blocks
 * the caller until Release of that point, ReleaseAll or Clear bumps a counter it waits on. The
 * caller then goes on with no fault. AwaitHeld waits until some caller is held at a point.
 */
#include "devsim/core/faults.h"

namespace devsim {

void FaultPlan::Arm(std::string where, Fault f, int times) {
  std::lock_guard lock(mu_);
  // times 0 disarms. Any negative count means unlimited and is stored as -1, which the decrement
  // in Take never reaches.
  if (times == 0) {
    armed_.erase(where);
    return;
  }
  armed_[std::move(where)] = Armed{std::move(f), times < 0 ? -1 : times};
}

Fault FaultPlan::Take(std::string_view where) {
  std::unique_lock lock(mu_);
  auto hit = hits_.find(where);
  if (hit == hits_.end()) hit = hits_.emplace(std::string(where), 0).first;
  ++hit->second;
  auto it = armed_.find(where);
  if (it == armed_.end()) return Fault{};
  Fault f = it->second.fault;
  // With times 2, two Takes get the fault and the third gets none.
  if (it->second.remaining > 0 && --it->second.remaining == 0) armed_.erase(it);
  if (f.kind != Fault::Kind::kHold) return f;
  std::string point(where);
  ++held_[point];
  held_cv_.notify_all();
  // Until this point is released, or everything is; what is armed there
  // meanwhile is for later requests.
  const uint64_t seen = released_[point];
  const uint64_t seen_all = all_released_;
  held_cv_.wait(lock, [&] { return released_[point] != seen || all_released_ != seen_all; });
  if (--held_[point] == 0) held_.erase(point);
  return Fault{};
}

bool FaultPlan::AwaitHeld(std::string_view where,
                          std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return held_cv_.wait_for(lock, limit, [&] { return held_.contains(where); });
}

void FaultPlan::Release(std::string_view where) {
  std::lock_guard lock(mu_);
  auto it = armed_.find(where);
  if (it != armed_.end() && it->second.fault.kind == Fault::Kind::kHold)
    armed_.erase(it);
  ++released_[std::string(where)];
  held_cv_.notify_all();
}

void FaultPlan::ReleaseAll() {
  std::lock_guard lock(mu_);
  std::erase_if(armed_, [](const auto& a) { return a.second.fault.kind == Fault::Kind::kHold; });
  ++all_released_;
  held_cv_.notify_all();
}

int FaultPlan::Hits(std::string_view where) const {
  std::lock_guard lock(mu_);
  auto it = hits_.find(where);
  return it == hits_.end() ? 0 : it->second;
}

void FaultPlan::Clear() {
  std::lock_guard lock(mu_);
  armed_.clear();
  hits_.clear();
  // Disarmed above: every held request goes on.
  ++all_released_;
  held_cv_.notify_all();
}

}  // namespace devsim
