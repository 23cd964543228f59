/*
 * Turns a Vulkan instance into a usable device with its queue and allocators, and manages command
 * buffers and descriptor sets on it. GpuContext::create gathers plain facts on each physical
 * device, lets choose_device pick one, plans the features and extensions, creates the device and
 * hands it to around, which builds the allocators. The allocators share ownership of the device,
 * so it outlives their pools. Each guards its pool bookkeeping with its own mutex. Command buffers
 * are recycled through a spare list, while descriptor sets either stay until their allocator goes
 * or are freed by a DescriptorSet.
 */
#include "render/gpu/gpu_context.h"

#include <algorithm>

#include "render/gpu/vk_text.h"

namespace hv::render {

namespace {

GpuKind kind_of(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return GpuKind::Discrete;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return GpuKind::Integrated;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return GpuKind::Virtual;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return GpuKind::Cpu;
    // Takes in Vulkan's own "other" type and any value added later.
    default: return GpuKind::Other;
  }
}

// A list query that starts again whenever Vulkan says the list grew meanwhile.
template <class T, class Query>
VkResult list_all(std::vector<T>& out, Query query) {
  for (;;) {
    uint32_t count = 0;
    // With a null array Vulkan only reports the count; the second call fills the array and
    // rewrites count with the number written.
    VkResult r = query(&count, nullptr);
    if (r != VK_SUCCESS) return r;
    out.resize(count);
    r = query(&count, out.data());
    if (r == VK_INCOMPLETE) continue;
    // The list may have shrunk between the two calls, so entries that were not written are cut
    // off.
    out.resize(count);
    return r;
  }
}

DeviceFacts gather_facts(VkPhysicalDevice physical, std::optional<VkSurfaceKHR> surface) {
  DeviceFacts facts;
  // create converts a pinned handle with the same cast, which is what makes the two ids comparable
  // in choose_device.
  facts.id = reinterpret_cast<uint64_t>(physical);
  facts.summary = describe_gpu(physical);
  std::vector<VkExtensionProperties> extensions;
  // A failed query leaves the set empty, so the device is then passed over as soon as any
  // extension is required.
  if (list_all(extensions, [&](uint32_t* n, VkExtensionProperties* p) {
        return vkEnumerateDeviceExtensionProperties(physical, nullptr, n, p);
      }) == VK_SUCCESS) {
    for (const auto& e : extensions) facts.extensions.insert(e.extensionName);
  }
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  for (uint32_t i = 0; i < count; ++i) {
    // One entry is pushed for each family in Vulkan's order, so a position in facts.families is
    // also the queue family index used to create the device. Without a surface can_present stays
    // false, and pick_queue_family does not look at it.
    QueueFamilyFacts f;
    f.graphics = (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
    if (surface) {
      VkBool32 present = VK_FALSE;
      f.can_present = vkGetPhysicalDeviceSurfaceSupportKHR(physical, i, *surface, &present) == VK_SUCCESS &&
                      present == VK_TRUE;
    }
    facts.families.push_back(f);
  }
  // The braces zero all other members, so on a device below 1.3 the three features read as false.
  VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  // A device below 1.3 has no such structure to fill; it is no candidate anyway.
  if (facts.summary.api >= ApiVersion{1, 3, 0}) {
    features.pNext = &v13;
    vkGetPhysicalDeviceFeatures2(physical, &features);
  }
  facts.features.robust_buffer_access = features.features.robustBufferAccess == VK_TRUE;
  facts.features.dynamic_rendering = v13.dynamicRendering == VK_TRUE;
  facts.features.synchronization2 = v13.synchronization2 == VK_TRUE;
  return facts;
}

}  // namespace

GpuSummary describe_gpu(VkPhysicalDevice physical) {
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(physical, &props);
  VkPhysicalDeviceMemoryProperties memory;
  vkGetPhysicalDeviceMemoryProperties(physical, &memory);
  GpuSummary s;
  s.name = props.deviceName;
  s.kind = kind_of(props.deviceType);
  s.api = ApiVersion::unpack(props.apiVersion);
  for (uint32_t i = 0; i < memory.memoryHeapCount; ++i) {
    // Takes the largest heap, not the sum: device-local heaps of 8 GiB and 256 MiB give 8 GiB.
    // With no device-local heap the result stays 0.
    if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) s.vram = std::max(s.vram, memory.memoryHeaps[i].size);
  }
  return s;
}

DeviceCreatePlan plan_device(uint32_t queue_family, const VkPhysicalDeviceFeatures& supported,
                             std::set<std::string> extensions) {
  DeviceCreatePlan plan;
  plan.queue_family = queue_family;
  plan.extensions = std::move(extensions);
  // Set without a look at supported: choose_device has already refused a device that lacks one of
  // these three. Calling plan_device for a device that did not pass that check would ask for
  // features it may not have, and device creation would fail.
  plan.features.robust_buffer_access = true;
  plan.features.dynamic_rendering = true;
  plan.features.synchronization2 = true;
  // The optional features follow what the device reports, as enabling an unsupported one makes
  // vkCreateDevice fail. The results are kept in Device::features, where later code can see what
  // was enabled.
  plan.features.draw_indirect_first_instance = supported.drawIndirectFirstInstance == VK_TRUE;
  plan.features.fill_mode_non_solid = supported.fillModeNonSolid == VK_TRUE;
  plan.features.multi_draw_indirect = supported.multiDrawIndirect == VK_TRUE;
  plan.features.sampler_anisotropy = supported.samplerAnisotropy == VK_TRUE;
  return plan;
}

RenderResult<GpuContext> GpuContext::create(std::shared_ptr<Instance> instance, const GpuRequest& request) {
  std::set<std::string> required = request.required_extensions;
  // Only a request with a surface needs a swapchain; without one, a device lacking this extension
  // remains a candidate.
  if (request.surface) required.insert(VK_KHR_SWAPCHAIN_EXTENSION_NAME);

  std::vector<VkPhysicalDevice> physicals;
  const VkResult listed = list_all(physicals, [&](uint32_t* n, VkPhysicalDevice* p) {
    return vkEnumeratePhysicalDevices(instance->handle, n, p);
  });
  if (listed != VK_SUCCESS) return render_fail(RenderErrorKind::ListGpus, vk_result_text(listed));
  std::vector<DeviceFacts> facts;
  // facts keeps the order of physicals, so choice->index is valid for both lists.
  for (VkPhysicalDevice p : physicals) facts.push_back(gather_facts(p, request.surface));
  std::optional<uint64_t> pinned;
  if (request.pinned) pinned = reinterpret_cast<uint64_t>(*request.pinned);
  auto choice = choose_device(facts, pinned, required, request.surface.has_value());
  if (!choice) return std::unexpected(choice.error());

  const VkPhysicalDevice physical = physicals[choice->index];
  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(physical, &supported);
  DeviceCreatePlan plan = plan_device(choice->queue_family, supported, required);
  // A vertex stage picks the layer it draws into through this extension,
  // which needs no feature enabled.
  if (facts[choice->index].extensions.contains(kLayerFromVertexExtension)) {
    plan.extensions.insert(kLayerFromVertexExtension);
    plan.features.shader_output_layer = true;
  }

  VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue.queueFamilyIndex = plan.queue_family;
  queue.queueCount = plan.queue_count;
  // Points into plan, which must stay alive and in place until vkCreateDevice returns.
  queue.pQueuePriorities = &plan.priority;
  VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  v13.dynamicRendering = VK_TRUE;
  v13.synchronization2 = VK_TRUE;
  // Core features travel in this structure on the pNext chain, with the 1.3 ones linked behind it.
  // Vulkan then requires pEnabledFeatures to be null, as info leaves it.
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &v13};
  features.features.robustBufferAccess = VK_TRUE;
  features.features.drawIndirectFirstInstance = plan.features.draw_indirect_first_instance;
  features.features.fillModeNonSolid = plan.features.fill_mode_non_solid;
  features.features.multiDrawIndirect = plan.features.multi_draw_indirect;
  features.features.samplerAnisotropy = plan.features.sampler_anisotropy;
  std::vector<const char*> names;
  // These pointers borrow the strings in plan.extensions, so the set must not lose an entry before
  // vkCreateDevice has run. Extensions have to be added to the plan above this loop to be enabled.
  for (const auto& e : plan.extensions) names.push_back(e.c_str());
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features};
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  info.enabledExtensionCount = static_cast<uint32_t>(names.size());
  info.ppEnabledExtensionNames = names.data();

  auto device = std::make_shared<Device>();
  device->instance = std::move(instance);
  device->physical = physical;
  device->queue_family = plan.queue_family;
  device->features = plan.features;
  device->extensions = plan.extensions;
  if (VkResult r = vkCreateDevice(physical, &info, nullptr, &device->handle); r != VK_SUCCESS) {
    // A failed call may leave the handle undefined; it is set to null before the Device is
    // destroyed on return.
    device->handle = VK_NULL_HANDLE;
    return render_fail(RenderErrorKind::NoUsableGpu, vk_result_text(r));
  }
  // Index 0 is the only queue there is, as the plan asks for one.
  vkGetDeviceQueue(device->handle, plan.queue_family, 0, &device->queue);
  // The multiview limit is not part of the core limits, so the 1.1 properties are chained in to
  // fetch it with the same call.
  VkPhysicalDeviceVulkan11Properties v11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES};
  VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &v11};
  vkGetPhysicalDeviceProperties2(physical, &props);
  device->api_version = props.properties.apiVersion;
  device->limits = props.properties.limits;
  device->max_multiview_instance_index = v11.maxMultiviewInstanceIndex;
  vkGetPhysicalDeviceMemoryProperties(physical, &device->memory);
  return around(facts[choice->index].summary, std::move(device));
}

GpuContext GpuContext::around(GpuSummary summary, std::shared_ptr<Device> device) {
  GpuContext context;
  context.summary = std::move(summary);
  context.instance = device->instance;
  context.memory = std::make_shared<MemoryAllocator>(device);
  context.commands = std::make_shared<CommandAllocator>(device);
  context.descriptors = std::make_shared<DescriptorAllocator>(device);
  // Moved last, because the lines above still read device.
  context.device = std::move(device);
  return context;
}

CommandAllocator::CommandAllocator(std::shared_ptr<Device> device) : device_(std::move(device)) {
  VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets a buffer be reset on its own, which allocate does with each recycled one; without the
  // flag only the whole pool could be reset.
  info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  info.queueFamilyIndex = device_->queue_family;
  // A constructor has no result to return, so a failure is kept as a null pool and reported by
  // each later allocate.
  if (vkCreateCommandPool(device_->handle, &info, nullptr, &pool_) != VK_SUCCESS) pool_ = VK_NULL_HANDLE;
}

CommandAllocator::~CommandAllocator() {
  // Destroying the pool frees all its command buffers, including those not given back, so none may
  // still be running on the GPU. device_ is released only after this body.
  if (pool_) vkDestroyCommandPool(device_->handle, pool_, nullptr);
}

RenderResult<VkCommandBuffer> CommandAllocator::allocate() {
  std::lock_guard guard(lock_);
  if (!pool_) return render_fail(RenderErrorKind::Submit, "the command pool could not be made");
  if (!spare_.empty()) {
    VkCommandBuffer buffer = spare_.back();
    spare_.pop_back();
    // Flags of 0 let the buffer keep its memory for the next recording.
    vkResetCommandBuffer(buffer, 0);
    return buffer;
  }
  VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  info.commandPool = pool_;
  info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = 1;
  VkCommandBuffer buffer = VK_NULL_HANDLE;
  if (VkResult r = vkAllocateCommandBuffers(device_->handle, &info, &buffer); r != VK_SUCCESS)
    return render_fail(RenderErrorKind::Submit, vk_result_text(r));
  return buffer;
}

// The buffer must come from this allocator, and the GPU must have finished with it: allocate may
// hand it out and reset it straight away, without waiting on anything. Releasing it twice would
// give the same buffer to two users.
void CommandAllocator::release(VkCommandBuffer buffer) {
  std::lock_guard guard(lock_);
  spare_.push_back(buffer);
}

DescriptorAllocator::DescriptorAllocator(std::shared_ptr<Device> device) : device_(std::move(device)) {}

DescriptorAllocator::~DescriptorAllocator() {
  // Sets go with their pools. A DescriptorSet holds the allocator, so this cannot run while one of
  // those is still alive.
  for (VkDescriptorPool pool : pools_) vkDestroyDescriptorPool(device_->handle, pool, nullptr);
}

// Callers hold lock_, since this changes pools_.
RenderStatus DescriptorAllocator::add_pool() {
  const VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 256},        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 256},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 256},         {VK_DESCRIPTOR_TYPE_SAMPLER, 128},
      {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 128}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 64},
  };
  VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // Needed for ~DescriptorSet to free single sets.
  info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  // A pool is full at 256 sets or when one descriptor type runs out, whichever comes first: sets
  // with four samplers each use up the 128 samplers after 32 sets.
  info.maxSets = 256;
  info.poolSizeCount = static_cast<uint32_t>(std::size(sizes));
  info.pPoolSizes = sizes;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (VkResult r = vkCreateDescriptorPool(device_->handle, &info, nullptr, &pool); r != VK_SUCCESS)
    return render_fail(RenderErrorKind::Resource, vk_result_text(r));
  pools_.push_back(pool);
  return {};
}

RenderResult<VkDescriptorSet> DescriptorAllocator::allocate(VkDescriptorSetLayout layout) {
  auto made = allocate_in_pool(layout);
  // The pool is left out of the result, so the caller has nothing to free the set with.
  if (!made) return std::unexpected(made.error());
  return made->second;
}

// Makes up to two passes: the first tries the existing pools, the second adds a pool and tries
// only that one. With no pools yet, the first pass adds one itself. The pool is returned with the
// set because freeing needs both.
RenderResult<std::pair<VkDescriptorPool, VkDescriptorSet>> DescriptorAllocator::allocate_in_pool(
    VkDescriptorSetLayout layout) {
  std::lock_guard guard(lock_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pools_.empty() || attempt == 1) {
      if (auto added = add_pool(); !added) return std::unexpected(added.error());
    }
    // Sets given back leave room in older pools too; the newest is tried first.
    for (auto pool = pools_.rbegin(); pool != pools_.rend(); ++pool) {
      VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
      info.descriptorPool = *pool;
      info.descriptorSetCount = 1;
      info.pSetLayouts = &layout;
      VkDescriptorSet set = VK_NULL_HANDLE;
      const VkResult r = vkAllocateDescriptorSets(device_->handle, &info, &set);
      if (r == VK_SUCCESS) return std::pair{*pool, set};
      // These two errors only mean that this pool has no room, so the search goes on; anything
      // else would not be cured by another pool.
      if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL)
        return render_fail(RenderErrorKind::Resource, vk_result_text(r));
      if (attempt == 1) break;  // only the new pool is worth trying
    }
  }
  // Reached when even a new pool cannot hold the layout, for instance one with 300 storage buffers
  // against the 256 in a pool.
  return render_fail(RenderErrorKind::Resource, "descriptor pool exhausted");
}

DescriptorSet::~DescriptorSet() {
  // A default-made set, or one not filled in yet, owns nothing.
  if (!allocator || !handle) return;
  // Vulkan wants allocating from a pool and freeing to it kept apart, hence the same mutex as
  // allocate_in_pool. The guard is released before the allocator member, so the mutex is never
  // destroyed while locked. The last holder must let go only once the GPU has finished with the
  // set.
  std::lock_guard guard(allocator->lock_);
  vkFreeDescriptorSets(allocator->device_->handle, pool, 1, &handle);
}

RenderResult<std::shared_ptr<DescriptorSet>> allocate_descriptor_set(
    const std::shared_ptr<DescriptorAllocator>& allocator, VkDescriptorSetLayout layout) {
  auto made = allocator->allocate_in_pool(layout);
  if (!made) return std::unexpected(made.error());
  auto set = std::make_shared<DescriptorSet>();
  set->allocator = allocator;
  set->pool = made->first;
  set->handle = made->second;
  return set;
}

void write_descriptor_set(const Device& device, VkDescriptorSet set, const std::vector<DescriptorWrite>& writes) {
  // Sized up front because the writes keep pointers to their elements; growing these vectors in
  // the loop would leave earlier pointers dangling. out may grow, as its address is taken only
  // after the loop.
  std::vector<VkDescriptorImageInfo> images(writes.size());
  std::vector<VkDescriptorBufferInfo> buffers(writes.size());
  std::vector<VkWriteDescriptorSet> out;
  for (size_t i = 0; i < writes.size(); ++i) {
    const DescriptorWrite& w = writes[i];
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.dstBinding = w.binding;
    write.descriptorCount = 1;
    write.descriptorType = w.type;
    // Only these two types read buffer, offset and range. The others take sampler and view, of
    // which Vulkan reads the ones the type uses: a plain sampler ignores the view and the layout.
    if (w.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || w.type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER) {
      buffers[i] = {w.buffer, w.offset, w.range};
      write.pBufferInfo = &buffers[i];
    } else {
      // A storage image is written where it stands in the general layout.
      images[i] = {w.sampler, w.view,
                   w.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE ? VK_IMAGE_LAYOUT_GENERAL
                                                             : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      write.pImageInfo = &images[i];
    }
    out.push_back(write);
  }
  // The arrays are read during the call, so locals are enough. An empty list passes a count of 0
  // and changes nothing.
  vkUpdateDescriptorSets(device.handle, static_cast<uint32_t>(out.size()), out.data(), 0, nullptr);
}

}  // namespace hv::render
