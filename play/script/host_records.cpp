#include "play/script/host_records.h"

#include <atomic>
#include <cstdint>

#include "play/crash/crash_report.h"
#include "play/script/call_budget.h"

namespace hv::play {

namespace {

// The record asked for last on this thread, valid while `generation` is the
// one of every thread: a VM may be ended on one thread and a new one made
// where it was on another.
struct RememberedHostRecord {
  const luau::VmState* vm = nullptr;
  HostRecord* host = nullptr;
  uint64_t generation = 0;
};
std::atomic<uint64_t> host_record_generation{1};
thread_local RememberedHostRecord remembered_host_record;

}  // namespace

HostRecord& host_record(luau::Vm& vm) {
  const luau::VmState* key = &vm.state();
  RememberedHostRecord& last = remembered_host_record;
  const uint64_t generation = host_record_generation.load(std::memory_order_relaxed);
  if (last.vm == key && last.generation == generation) return *last.host;
  HostRecord* r = vm.record<HostRecord>();
  if (!r) panic("script host");
  last = {key, r, generation};
  return *r;
}

void forget_host_records() { host_record_generation.fetch_add(1, std::memory_order_relaxed); }

void release_host_records(luau::Vm& vm) {
  forget_host_records();
  // Each taken record dies here, at the end of its statement.
  vm.take_record<HostRecord>();
  vm.take_record<DebuggerRecord>();
  vm.take_record<CallBudget>();
}

luau::VmResult<luau::Value> vec3_value(luau::Vm& vm, engine::Vec3 v) {
  return vm.new_userdata(host_record(vm).v3_type, V3{v.x, v.y, v.z});
}

luau::VmResult<luau::Value> entity_value(luau::Vm& vm, engine::EntityId id) {
  return vm.kept_userdata(host_record(vm).ent_type, id, Ent{id});
}

}  // namespace hv::play
