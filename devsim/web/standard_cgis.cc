/*
 * Builds the full CGI table by letting each CGI file's Add function fill it in turn.
 */
#include "devsim/web/standard_cgis.h"

namespace devsim::web {

CgiTable StandardCgis() {
  CgiTable table;
  AddSessionCgis(table);
  AddAuthCgis(table);
  AddAdminCgis(table);
  AddBoxCgis(table);
  return table;
}

}  // namespace devsim::web
