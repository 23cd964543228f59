#include "play/script/host_records.h"

#include "play/crash/crash_report.h"
#include "play/script/call_budget.h"

namespace hv::play {

HostRecord& host_record(luau::Vm& vm) {
  HostRecord* r = vm.record<HostRecord>();
  if (!r) panic("script host");
  return *r;
}

void release_host_records(luau::Vm& vm) {
  // Each taken record dies here, at the end of its statement.
  vm.take_record<HostRecord>();
  vm.take_record<DebuggerRecord>();
  vm.take_record<CallBudget>();
}

luau::VmResult<luau::Value> v3_value(luau::Vm& vm, V3 v) { return vm.new_userdata(host_record(vm).v3_type, v); }

luau::VmResult<luau::Value> ent_value(luau::Vm& vm, engine::EntityId id) {
  return vm.new_userdata(host_record(vm).ent_type, Ent{id});
}

}  // namespace hv::play
