// The German dialog templates of trvjclient, for the language library's
// resource table.
#ifndef TREVALO_RESOURCES_TRVJCLIENT_DE_DIALOGS_DE_H_
#define TREVALO_RESOURCES_TRVJCLIENT_DE_DIALOGS_DE_H_

#include <span>

#include "platform/resource_templates.h"

namespace jclient {

std::span<const platform::DialogTemplate> GermanDialogs();

}  // namespace jclient

#endif  // TREVALO_RESOURCES_TRVJCLIENT_DE_DIALOGS_DE_H_
