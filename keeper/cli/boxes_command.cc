// boxkeeper boxes: the boxes of a device.
#include "keeper/app/device_link.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/output.h"

namespace keeper::cli {
namespace {

// Each step hands back a nonzero exit code on failure, and Run returns that code unchanged. The
// context is read before OpenDevice because OpenDevice takes it, and the link must be open before
// ListBoxes is called on it.
int Run(Invocation& inv) {
  DeviceContext device;
  if (int rc = ReadDeviceContext(inv, &device)) return rc;
  DeviceLink link;
  if (int rc = OpenDevice(inv, &device, &link)) return rc;
  std::vector<BoxEntry> boxes;
  // CallDevice returns 0 on success. A nonzero code is turned into the failure message by
  // DeviceFailure together with the device context.
  if (uint32_t code = CallDevice(inv, device, "listing the boxes",
                                 [&link, &boxes] { return link.ListBoxes(&boxes); }))
    return inv.console.Fail(DeviceFailure(code, device, "cannot list the boxes"));
  // The same list is given twice, as a table and as a JSON object holding the device address and
  // the boxes.
  inv.console.Print(BoxTable(boxes));
  JsonValue result = JsonValue::Object();
  result.Set("device", device.target.address).Set("boxes", BoxesJson(boxes));
  inv.console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& BoxesCommand() {
  // A function-local static, built on the first call and returned by reference afterwards.
  static const Command kCommand{
      "boxes",
      "list the boxes of a device",
      {"--address ADDR [options]"},
      Join({DeviceOptions(), PasswordOptions(), OutputOptions(false)}),
      0,
      0,
      "",
      "Prints one line per box: number, whether it has a password, the\n"
      "last backup and the name.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
