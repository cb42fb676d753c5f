// The services of a simulated device as a real one has them: "web" (the
// CGIs over HTTP or HTTPS), "ftp" (the box store over FTP, plain or TLS)
// and "snmp" (the agent). The devsim program and the test fixture start
// devices with this catalogue.
#pragma once

#include "devsim/core/service.h"

namespace devsim {

ServiceCatalog StandardServices();

}  // namespace devsim
