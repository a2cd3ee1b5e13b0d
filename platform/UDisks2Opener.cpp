// Opening a block device through udisks2: the way a normal desktop user
// reaches a USB disk.  udisks2 asks polkit (which may ask the user for a
// password) and hands back an open descriptor.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Device.h"

namespace tovek {

namespace {

constexpr char kService[] = "org.freedesktop.UDisks2";
const std::string kWhatToDo = ": ask the administrator, or run with sudo";
// Long enough for a person to answer polkit's password question.
constexpr uint64_t kCallMicroseconds = 300ull * 1000 * 1000;

struct BusFree {
  // Sends what is still queued before closing the connection.
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusFree>;
using Message = std::unique_ptr<sd_bus_message, BusFree>;

// An error the service answered: which of the cases the user can act on.
std::string Refusal(const sd_bus_error& error) {
  // Both fields may be null; without a message the name stands in as the text.
  const std::string name = error.name != nullptr ? error.name : "";
  const std::string text = error.message != nullptr ? error.message : name;
  // These names all mean that nobody answers for the service on the bus, so no text from the
  // service is quoted.
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      name == "org.freedesktop.DBus.Error.Spawn.ServiceNotFound") {
    return "permission denied, and udisks2 is not running to open it" + kWhatToDo;
  }
  // A prefix test, so that longer names such as NotAuthorizedCanObtain and NotAuthorizedDismissed
  // land here too.
  if (name.rfind("org.freedesktop.UDisks2.Error.NotAuthorized", 0) == 0) {
    return "permission denied, and udisks2 refused to open it (" + text + ")" + kWhatToDo;
  }
  return "permission denied, and udisks2 could not open it (" + text + ")" + kWhatToDo;
}

class UDisks2Opener final : public NodeOpener {
 public:
  // Connects to the system bus, turns the path into an object, calls OpenDevice on it and copies
  // the descriptor from the reply. Each failure fills *why with a text for the user and returns an
  // errno. The connection lasts for this one call.
  int OpenNode(const std::string& path, int flags, int* fd, std::string* why) override {
    sd_bus* raw_bus = nullptr;
    if (int r = sd_bus_open_system(&raw_bus); r < 0) {
      *why =
          std::string("permission denied, and the system bus cannot be reached to ask udisks2 (") +
          std::strerror(-r) + ")" + kWhatToDo;
      return EACCES;
    }
    Bus bus(raw_bus);
    std::string object;
    if (int err = Resolve(bus.get(), path, &object, why); err != 0) return err;

    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &raw, kService, object.c_str(),
                                       "org.freedesktop.UDisks2.Block", "OpenDevice") < 0) {
      *why = "cannot ask udisks2 (out of memory)";
      return ENOMEM;
    }
    Message call(raw);
    // Let polkit ask the user (a password question on the desktop).
    sd_bus_message_set_allow_interactive_authorization(call.get(), 1);
    // O_RDONLY is 0 and cannot be tested as a bit, so the access bits are masked out and compared.
    const char* mode = (flags & O_ACCMODE) == O_RDONLY ? "r" : "rw";
    // The access mode travels as text and the other flags as a number: O_RDWR | O_CLOEXEC |
    // O_DIRECT becomes "rw" with O_CLOEXEC | O_DIRECT. Flags outside this set are dropped.
    const int passed = flags & (O_EXCL | O_SYNC | O_DIRECT | O_CLOEXEC);
    // The signature is a string and a dictionary, here with one entry: the key "flags" and a
    // variant holding an int.
    if (sd_bus_message_append(call.get(), "sa{sv}", mode, 1, "flags", "i", passed) < 0) {
      *why = "cannot ask udisks2 (out of memory)";
      return ENOMEM;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw_reply = nullptr;
    const int r = sd_bus_call(bus.get(), call.get(), kCallMicroseconds, &error, &raw_reply);
    // Wrapped before r is looked at, so every exit releases it; after a failed call it is null and
    // nothing is freed.
    Message reply(raw_reply);
    if (r < 0) {
      *why = Refusal(error);
      // Freed only after Refusal has copied the name and message into its own string.
      sd_bus_error_free(&error);
      return EACCES;
    }
    // Borrowed from the reply, which closes it when released. The copy made below is numbered 3 or
    // higher, so it cannot take the place of a standard stream.
    int handed = -1;
    if (sd_bus_message_read(reply.get(), "h", &handed) < 0 || handed < 0) {
      *why = "udisks2 answered without a descriptor";
      return EIO;
    }
    // The message owns its descriptor; keep a copy of our own.
    *fd = ::fcntl(handed, F_DUPFD_CLOEXEC, 3);
    if (*fd < 0) {
      const int err = errno;
      *why = std::strerror(err);
      return err;
    }
    return 0;
  }

 private:
  // The udisks2 object of a device node.
  static int Resolve(sd_bus* bus, const std::string& path, std::string* object, std::string* why) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, kService, "/org/freedesktop/UDisks2/Manager",
                                       "org.freedesktop.UDisks2.Manager", "ResolveDevice") < 0) {
      *why = "cannot ask udisks2 (out of memory)";
      return ENOMEM;
    }
    Message call(raw);
    // Two dictionaries: the first names the device by its path, the second holds options and is
    // empty, hence the closing 0.
    if (sd_bus_message_append(call.get(), "a{sv}a{sv}", 1, "path", "s", path.c_str(), 0) < 0) {
      *why = "cannot ask udisks2 (out of memory)";
      return ENOMEM;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw_reply = nullptr;
    // A timeout of 0 selects the library's default; this lookup does not ask for interactive
    // authorization, so it needs no minutes of waiting.
    const int r = sd_bus_call(bus, call.get(), 0, &error, &raw_reply);
    Message reply(raw_reply);
    if (r < 0) {
      *why = Refusal(error);
      sd_bus_error_free(&error);
      return EACCES;
    }
    // Points into the reply, so it is copied to *object before the reply goes. The first object of
    // the array is taken; an empty array makes the read return 0, which counts as an unknown
    // device.
    const char* found = nullptr;
    if (sd_bus_message_enter_container(reply.get(), 'a', "o") < 0 ||
        sd_bus_message_read(reply.get(), "o", &found) <= 0 || found == nullptr) {
      *why = "permission denied, and udisks2 does not know this device" + kWhatToDo;
      return EACCES;
    }
    *object = found;
    return 0;
  }
};

}  // namespace

std::unique_ptr<NodeOpener> NewUDisks2Opener() { return std::make_unique<UDisks2Opener>(); }

}  // namespace tovek
