// The CGIs of a device, by the file that holds them. A new CGI goes into
// one of these files, or into a file of its own with an Add...Cgis of its
// own called from StandardCgis.
#pragma once

#include "devsim/web/cgi_table.h"

namespace devsim::web {

void AddSessionCgis(CgiTable& table);  // session_cgis.cc: connect, disconnect, engine
void AddAuthCgis(CgiTable& table);     // auth_cgis.cc: security settings, sign-in
void AddAdminCgis(CgiTable& table);    // admin_cgis.cc: panel lock, FTP accounts
void AddBoxCgis(CgiTable& table);      // box_cgis.cc: boxes, folders, documents

// Every CGI a device answers.
CgiTable StandardCgis();

}  // namespace devsim::web
