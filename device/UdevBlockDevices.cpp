// Block devices as udev sees them.
#include <libudev.h>

#include <cstdlib>
#include <cstring>

#include "device/BlockDevices.h"

namespace tovek {

namespace {

// One deleter serves every libudev handle type through overloads. Each call drops a single
// reference, and unique_ptr skips the deleter for a null handle.
struct UdevFree {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevFree>;

// libudev answers a missing attribute or property with null, and building a std::string from null
// is undefined, so null becomes the empty string here.
std::string Text(const char* s) { return s != nullptr ? s : ""; }

class UdevBlockDevices final : public BlockDeviceSource {
 public:
  // Takes over the caller's reference to u; the caller must not unref it afterwards.
  explicit UdevBlockDevices(udev* u) : udev_(u) {}

  // A failed enumeration returns an empty list, so callers cannot tell it from a machine without
  // disks.
  std::vector<BlockDeviceFacts> Disks() override {
    std::vector<BlockDeviceFacts> found;
    UdevPtr<udev_enumerate> e(udev_enumerate_new(udev_.get()));
    if (!e) return found;
    udev_enumerate_add_match_subsystem(e.get(), "block");
    // Narrows the subsystem match: partitions are in "block" too, but their DEVTYPE is
    // "partition".
    udev_enumerate_add_match_property(e.get(), "DEVTYPE", "disk");
    if (udev_enumerate_scan_devices(e.get()) < 0) return found;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
      UdevPtr<udev_device> d(
          udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
      // The scan yields only sysfs paths, so a disk unplugged since then fails to open here and is
      // skipped.
      if (!d) continue;
      BlockDeviceFacts facts;
      facts.name = Text(udev_device_get_sysname(d.get()));
      facts.devnode = Text(udev_device_get_devnode(d.get()));
      if (facts.name.empty() || facts.devnode.empty()) continue;
      facts.removable = Text(udev_device_get_sysattr_value(d.get(), "removable")) == "1";
      // The parent is borrowed from d, not referenced.
      facts.usb =
          udev_device_get_parent_with_subsystem_devtype(d.get(), "usb", "usb_device") != nullptr;
      // The kernel gives this size in 512-byte units whatever the disk's own sector size: 2097152
      // means 1 GiB. A missing attribute parses as 0.
      facts.sectors =
          std::strtoll(Text(udev_device_get_sysattr_value(d.get(), "size")).c_str(), nullptr, 10);
      facts.vendor = Text(udev_device_get_sysattr_value(d.get(), "device/vendor"));
      facts.model = Text(udev_device_get_sysattr_value(d.get(), "device/model"));
      found.push_back(std::move(facts));
    }
    return found;
  }

  // Maps a kernel name to its whole disk: "sdb1" gives "sdb", "sdb" gives itself, and an unknown
  // name gives "".
  std::string DiskOf(const std::string& name) override {
    UdevPtr<udev_device> d(
        udev_device_new_from_subsystem_sysname(udev_.get(), "block", name.c_str()));
    if (!d) return "";
    if (Text(udev_device_get_devtype(d.get())) == "partition") {
      // The parent belongs to d, so it gets no UdevPtr; Text copies its name before d is released.
      udev_device* parent = udev_device_get_parent_with_subsystem_devtype(d.get(), "block", "disk");
      return parent != nullptr ? Text(udev_device_get_sysname(parent)) : "";
    }
    return Text(udev_device_get_sysname(d.get()));
  }

 private:
  UdevPtr<udev> udev_;
};

class UdevBlockMonitor final : public BlockDeviceMonitor {
 public:
  UdevBlockMonitor(udev* u, udev_monitor* m) : udev_(u), monitor_(m) {}

  int fd() const override { return udev_monitor_get_fd(monitor_.get()); }

  // Empties the queue even after a change is found, so that the descriptor does not stay readable
  // for old events. Other actions are consumed without being reported.
  bool Drain() override {
    bool changed = false;
    // The socket is non-blocking: receive until nothing is left.
    while (UdevPtr<udev_device> d{udev_monitor_receive_device(monitor_.get())}) {
      const std::string action = Text(udev_device_get_action(d.get()));
      if (action == "add" || action == "remove" || action == "change") changed = true;
    }
    return changed;
  }

 private:
  // Declared before monitor_, so it is destroyed after it.
  UdevPtr<udev> udev_;
  UdevPtr<udev_monitor> monitor_;
};

}  // namespace

std::unique_ptr<BlockDeviceSource> NewUdevBlockDevices() {
  udev* u = udev_new();
  if (u == nullptr) return nullptr;
  return std::make_unique<UdevBlockDevices>(u);
}

std::unique_ptr<BlockDeviceMonitor> NewUdevBlockMonitor() {
  UdevPtr<udev> u(udev_new());
  if (!u) return nullptr;
  // "udev" selects events sent after udev has processed its rules, unlike the raw "kernel" ones.
  UdevPtr<udev_monitor> m(udev_monitor_new_from_netlink(u.get(), "udev"));
  // The filter is set before receiving starts, so no unwanted events queue up.
  if (!m || udev_monitor_filter_add_match_subsystem_devtype(m.get(), "block", "disk") < 0 ||
      udev_monitor_enable_receiving(m.get()) < 0) {
    return nullptr;
  }
  return std::make_unique<UdevBlockMonitor>(u.release(), m.release());
}

}  // namespace tovek
