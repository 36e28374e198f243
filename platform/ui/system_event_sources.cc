// Where system events come from: the login manager on the system bus and
// udev, both served by one sd-event loop on a thread of its own that lives
// as long as the process.
#include <systemd/sd-bus.h>
#include <systemd/sd-device.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_events.h"
#include "ui_internal.h"

namespace platform::ui_internal {
namespace {

constexpr char kLogin[] = "org.freedesktop.login1";
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kLoginManager[] = "org.freedesktop.login1.Manager";
// udev's control socket: there while udev runs. Without udev the kernel's
// own device messages still arrive, but the media properties below never do.
constexpr char kUdevControl[] = "/run/udev/control";

std::string Why(int negative_errno) { return std::strerror(-negative_errno); }

int OnLoginSignal(sd_bus_message* message, void*, sd_bus_error*) {
  int flag = 0;
  if (sd_bus_message_read(message, "b", &flag) < 0) return 0;
  const char* member = sd_bus_message_get_member(message);
  if (member == nullptr) return 0;
  if (std::strcmp(member, "PrepareForSleep") == 0 && !flag) BroadcastSystemEvent(SystemEvent::kResumed);
  if (std::strcmp(member, "PrepareForShutdown") == 0 && flag) BroadcastSystemEvent(SystemEvent::kShuttingDown);
  return 0;
}

// Null (with the reason in *absent) when there is no system bus to listen on.
sd_bus* ListenToLogin(sd_event* loop, std::string* absent) {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  // Only the login manager's own name may tell us of sleep and shutdown:
  // the bus checks the sender, so another client cannot fake a resume.
  if (r >= 0) r = sd_bus_match_signal(bus, nullptr, kLogin, kLoginPath, kLoginManager, nullptr, OnLoginSignal, nullptr);
  if (r >= 0) r = sd_bus_attach_event(bus, loop, SD_EVENT_PRIORITY_NORMAL);
  if (r < 0) {
    *absent = "no system bus (" + Why(r) + "): resume from suspension and shutdown go unnoticed";
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// Block devices of removable media, by their sysfs path: a device's
// attributes are gone when its removal is announced, so they are learnt
// while it is there.
struct Media {
  std::set<std::string> removable;
};

bool IsRemovable(sd_device* device) {
  sd_device* disk = device;
  const char* devtype = nullptr;
  if (sd_device_get_devtype(device, &devtype) >= 0 && devtype != nullptr && std::strcmp(devtype, "partition") == 0 &&
      sd_device_get_parent_with_subsystem_devtype(device, "block", "disk", &disk) < 0) {
    return false;
  }
  const char* value = nullptr;
  return sd_device_get_sysattr_value(disk, "removable", &value) >= 0 && value != nullptr && std::strcmp(value, "1") == 0;
}

std::string SysPath(sd_device* device) {
  const char* path = nullptr;
  return sd_device_get_syspath(device, &path) >= 0 && path != nullptr ? path : "";
}

bool PropertyIs(sd_device* device, const char* name, const char* wanted) {
  const char* value = nullptr;
  return sd_device_get_property_value(device, name, &value) >= 0 && value != nullptr && std::strcmp(value, wanted) == 0;
}

// A medium changed or was asked out, and the device now holds none.
bool MediumTakenOut(sd_device* device) {
  if (!PropertyIs(device, "DISK_MEDIA_CHANGE", "1") && !PropertyIs(device, "DISK_EJECT_REQUEST", "1")) return false;
  const char* size = nullptr;
  return sd_device_get_sysattr_value(device, "size", &size) >= 0 && size != nullptr && std::strcmp(size, "0") == 0;
}

int OnDevice(sd_device_monitor*, sd_device* device, void* data) {
  auto* media = static_cast<Media*>(data);
  sd_device_action_t action;
  if (sd_device_get_action(device, &action) < 0) return 0;
  const std::string path = SysPath(device);
  switch (action) {
    case SD_DEVICE_ADD:
    case SD_DEVICE_CHANGE:
      if (!IsRemovable(device)) break;
      media->removable.insert(path);
      if (action == SD_DEVICE_CHANGE && MediumTakenOut(device)) BroadcastSystemEvent(SystemEvent::kMediaRemoved);
      break;
    case SD_DEVICE_REMOVE:
      if (media->removable.erase(path) != 0) BroadcastSystemEvent(SystemEvent::kMediaRemoved);
      break;
    default: break;
  }
  return 0;
}

void LearnRemovable(Media* media) {
  sd_device_enumerator* e = nullptr;
  if (sd_device_enumerator_new(&e) < 0) return;
  if (sd_device_enumerator_add_match_subsystem(e, "block", 1) >= 0) {
    for (sd_device* d = sd_device_enumerator_get_device_first(e); d; d = sd_device_enumerator_get_device_next(e)) {
      if (IsRemovable(d)) media->removable.insert(SysPath(d));
    }
  }
  sd_device_enumerator_unref(e);
}

sd_device_monitor* ListenToUdev(sd_event* loop, Media* media, std::string* absent) {
  if (access(kUdevControl, F_OK) != 0) {
    *absent = "udev is not running: removal of removable media goes unnoticed";
    return nullptr;
  }
  sd_device_monitor* monitor = nullptr;
  int r = sd_device_monitor_new(&monitor);
  if (r >= 0) r = sd_device_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr);
  if (r >= 0) r = sd_device_monitor_attach_event(monitor, loop);
  if (r >= 0) r = sd_device_monitor_start(monitor, OnDevice, media);
  if (r < 0) {
    *absent = "no udev monitor (" + Why(r) + "): removal of removable media goes unnoticed";
    sd_device_monitor_unref(monitor);
    return nullptr;
  }
  // Listening first, then looking: a device added in between is seen twice,
  // never missed.
  LearnRemovable(media);
  return monitor;
}

void RunSources(std::promise<std::vector<std::string>> started) {
  std::vector<std::string> absent;
  sd_event* loop = nullptr;
  if (int r = sd_event_new(&loop); r < 0) {
    absent.push_back("no event loop (" + Why(r) + "): system events go unnoticed");
    started.set_value(absent);
    return;
  }
  std::string why;
  sd_bus* bus = ListenToLogin(loop, &why);
  if (!bus) absent.push_back(why);
  Media media;
  sd_device_monitor* monitor = ListenToUdev(loop, &media, &why);
  if (!monitor) absent.push_back(why);
  const bool any = bus || monitor;
  started.set_value(absent);
  // The sources serve the whole life of the process; with none the thread
  // has nothing to wait for.
  if (any) sd_event_loop(loop);
  sd_device_monitor_unref(monitor);
  sd_bus_flush_close_unref(bus);
  sd_event_unref(loop);
}

}  // namespace

std::vector<std::string> StartSystemEventSources() {
  std::promise<std::vector<std::string>> started;
  std::future<std::vector<std::string>> ready = started.get_future();
  std::thread(RunSources, std::move(started)).detach();
  return ready.get();
}

}  // namespace platform::ui_internal
