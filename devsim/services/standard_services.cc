/*
 * Builds the catalogue of every service the devsim program links, registering the ftp, snmp and
 * web factories under those names; each factory call makes a new service object.
 */
#include "devsim/services/standard_services.h"

#include "devsim/ftp/ftp_service.h"
#include "devsim/snmp/snmp_service.h"
#include "devsim/web/web_service.h"

namespace devsim {

ServiceCatalog StandardServices() {
  ServiceCatalog catalog;
  catalog.Add("ftp", [] { return std::make_unique<FtpService>(); });
  catalog.Add("snmp", [] { return std::make_unique<snmp::SnmpService>(); });
  catalog.Add("web", [] { return std::make_unique<web::WebService>(); });
  return catalog;
}

}  // namespace devsim
