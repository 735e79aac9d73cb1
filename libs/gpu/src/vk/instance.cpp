/*
 * Sets up the Vulkan instance, lists the adapters that can run compute work and receives the
 * validation layer's messages. Creation optionally turns on the Khronos layer and, where debug
 * utils exist, a messenger that calls back into the instance. Each physical device is boiled down
 * to the limits, memory types and queue family that device creation and buffer allocation need
 * later. Messages go to the attached device, where error scopes can catch them, or to the log
 * while none is attached.
 */
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "hooks.h"
#include "vk/vk.h"
#include "zorva/base/keep_libraries.h"
#include "zorva/base/log.h"

namespace zorva::gpu::vk {
namespace {

constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";

// Vulkan lists are fetched in two calls, first the count and then the entries. The vector is
// zeroed, so if the second call returns fewer, the rest have empty names and match nothing.
bool has_layer(const char* name) {
    std::uint32_t n = 0;
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> layers(n);
    vkEnumerateInstanceLayerProperties(&n, layers.data());
    return std::any_of(layers.begin(), layers.end(), [&](const auto& l) { return std::strcmp(l.layerName, name) == 0; });
}

bool has_instance_extension(const char* name) {
    std::uint32_t n = 0;
    // The null layer name limits the list to extensions of the implementation and of implicitly
    // enabled layers; those that only an explicit layer brings do not appear.
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> ext(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, ext.data());
    return std::any_of(ext.begin(), ext.end(), [&](const auto& e) { return std::strcmp(e.extensionName, name) == 0; });
}

ctx::AdapterType type_of(VkPhysicalDeviceType t) {
    switch (t) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return ctx::AdapterType::discrete;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return ctx::AdapterType::integrated;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return ctx::AdapterType::virtual_gpu;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return ctx::AdapterType::cpu;
        default: return ctx::AdapterType::other;
    }
}

// Gives nothing for a device without a compute queue, which keeps it out of adapters().
std::optional<Adapter> describe(VkPhysicalDevice pd) {
    Adapter a;
    a.handle = pd;
    VkPhysicalDeviceMaintenance4Properties m4{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES};
    VkPhysicalDeviceProperties2 p2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    VkPhysicalDeviceProperties p{};
    vkGetPhysicalDeviceProperties(pd, &p);
    // The maintenance4 structure is core from Vulkan 1.3 on, so it is chained only for such a
    // device. That is why the plain properties are read first: they hold the version that decides
    // it.
    const bool has_m4 = p.apiVersion >= VK_API_VERSION_1_3;
    if (has_m4) p2.pNext = &m4;
    vkGetPhysicalDeviceProperties2(pd, &p2);
    a.name = p.deviceName;
    a.type = type_of(p.deviceType);
    // One alignment that serves both storage and uniform offsets. Vulkan's alignments are powers
    // of two, so the largest is a multiple of the others: 16 and 64 give 64, and two values of 1
    // give 4.
    a.offset_alignment = std::max<VkDeviceSize>(
        {p.limits.minStorageBufferOffsetAlignment, p.limits.minUniformBufferOffsetAlignment, 4});
    a.uniform_range = p.limits.maxUniformBufferRange;
    a.texel_elements = p.limits.maxTexelBufferElements;
    // Vulkan counts uniform texel buffers against the sampled image limits, and both the limit per
    // stage and the one per set apply.
    a.texel_bindings = std::min(p.limits.maxPerStageDescriptorSampledImages, p.limits.maxDescriptorSetSampledImages);
    // Stays true only if both formats can back a uniform texel buffer, since a storage buffer with
    // views gets one of each.
    a.texel_formats = true;
    for (const VkFormat f : {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_UINT}) {
        VkFormatProperties fp{};
        vkGetPhysicalDeviceFormatProperties(pd, f, &fp);
        if (!(fp.bufferFeatures & VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT)) a.texel_formats = false;
    }
    vkGetPhysicalDeviceMemoryProperties(pd, &a.memory);
    a.limits.storage_buffers_per_stage = p.limits.maxPerStageDescriptorStorageBuffers;
    a.limits.storage_binding = p.limits.maxStorageBufferRange;
    // Without maintenance4 the largest heap bounds a buffer.
    VkDeviceSize largest = 0;
    for (std::uint32_t i = 0; i < a.memory.memoryHeapCount; ++i) largest = std::max(largest, a.memory.memoryHeaps[i].size);
    // A reported size of 0 is taken as unknown and also falls back to the largest heap: heaps of 8
    // GiB and 256 MiB give 8 GiB.
    a.limits.buffer_size = has_m4 && m4.maxBufferSize ? m4.maxBufferSize : largest;
    for (int i = 0; i < 3; ++i) a.limits.workgroups[i] = p.limits.maxComputeWorkGroupCount[i];
    a.limits.allocations = p.limits.maxMemoryAllocationCount;

    std::uint32_t n = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(pd, &n, nullptr);
    std::vector<VkQueueFamilyProperties> families(n);
    vkGetPhysicalDeviceQueueFamilyProperties(pd, &n, families.data());
    std::optional<std::uint32_t> family;
    // The first family with compute wins, even if a later one is meant for compute alone.
    for (std::uint32_t i = 0; i < n; ++i)
        if (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
            family = i;
            break;
        }
    if (!family) return std::nullopt;
    a.queue_family = *family;
    return a;
}

}  // namespace

// Returns the instance or a text saying why there is none. Asking for validation without the layer
// is an error, not a silent run without checks; if only debug utils are missing, the layer runs
// but no messenger is set up.
std::expected<std::shared_ptr<Instance>, std::string> Instance::create(bool validation) {
    std::shared_ptr<Instance> self(new Instance());
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    if (validation) {
        if (!has_layer(VALIDATION_LAYER)) return std::unexpected(std::string("the Khronos validation layer is not installed"));
        layers.push_back(VALIDATION_LAYER);
    }
    if (validation && has_instance_extension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        self->debug_utils_ = true;
    }
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "zorva";
    app.pEngineName = "zorva";
    app.apiVersion = VK_API_VERSION_1_3;

    // Synchronisation validation beside the layer's default checks.
    const VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    features.enabledValidationFeatureCount = 1;
    features.pEnabledValidationFeatures = enables;

    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = &Instance::on_message;
    // A raw pointer to the instance, which holds because the destructor removes the messenger
    // before the object goes away.
    messenger.pUserData = self.get();

    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    if (validation) {
        info.pNext = &features;
        // Chaining the messenger into the creation info covers vkCreateInstance and
        // vkDestroyInstance themselves, when the separate messenger made below does not exist.
        if (self->debug_utils_) features.pNext = &messenger;
    }
    if (const VkResult r = vkCreateInstance(&info, nullptr, &self->instance_); r != VK_SUCCESS)
        return std::unexpected(fmt::format("vkCreateInstance: {}", result_name(r)));
    base::keep_libraries_loaded();
    if (self->debug_utils_) {
        // The loader does not export extension functions, so they are looked up through the
        // instance and may come back null.
        const auto make = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(self->instance_, "vkCreateDebugUtilsMessengerEXT"));
        if (make) make(self->instance_, &messenger, nullptr, &self->messenger_);
    }
    return self;
}

// The messenger is a child of the instance and has to go first. Both checks also let this run on
// an instance whose creation failed.
Instance::~Instance() {
    if (messenger_) {
        const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance_, messenger_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
}

std::vector<Adapter> Instance::adapters() const {
    std::uint32_t n = 0;
    vkEnumeratePhysicalDevices(instance_, &n, nullptr);
    std::vector<VkPhysicalDevice> devices(n);
    vkEnumeratePhysicalDevices(instance_, &n, devices.data());
    std::vector<Adapter> out;
    for (auto pd : devices)
        if (auto a = describe(pd)) out.push_back(std::move(*a));
    // Orders by the values of ctx::AdapterType, so their order decides which kind comes first.
    // Being stable, the sort keeps the driver's order within a kind: types 1, 0, 0 for A, B, C
    // become B, C, A.
    std::stable_sort(out.begin(), out.end(), [](const Adapter& a, const Adapter& b) { return a.type < b.type; });
    return out;
}

// There is one slot, so a new device replaces the previous one and null sends messages back to the
// log. The release store pairs with the acquire load in on_message, which thus sees a fully set up
// device.
void Instance::attach(Device* device) { device_.store(device, std::memory_order_release); }

// Every message is counted first, whether a scope catches it or not, so tests can also notice
// errors that were swallowed.
VkBool32 Instance::on_message(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                              const VkDebugUtilsMessengerCallbackDataEXT* data, void* self) {
    hooks::validation_message();
    std::string text = data && data->pMessage ? data->pMessage : "validation message";
    // The layer calls back on the thread that made the call, so the message finds that
    // thread's scopes.
    if (auto* device = static_cast<Instance*>(self)->device_.load(std::memory_order_acquire))
        device->report(Filter::validation, std::move(text));
    else
        base::log::error("zorva_gpu", "gpu: " + text);
    // Anything but VK_FALSE would ask the layer to abort the Vulkan call that triggered the
    // message.
    return VK_FALSE;
}

// The views point at string literals and stay valid for good. Codes not listed, positive ones
// included, come out as VK_ERROR_UNKNOWN.
std::string_view result_name(VkResult r) {
    switch (r) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_NOT_READY: return "VK_NOT_READY";
        case VK_TIMEOUT: return "VK_TIMEOUT";
        case VK_INCOMPLETE: return "VK_INCOMPLETE";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
        case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
        case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
        case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
        default: return "VK_ERROR_UNKNOWN";
    }
}

}  // namespace zorva::gpu::vk
