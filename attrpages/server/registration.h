// A page server's keys under HKEY_CLASSES_ROOT, written in this order, each
// key's default value a REG_SZ:
//   CLSID\{clsid}                               description
//   CLSID\{clsid}\InprocServer32                the server's module file
//   CLSID\{clsid}\ProgID                        ProgID
//   CLSID\{clsid}\VersionIndependentProgID      version-independent ProgID
//   <version-independent ProgID>                description
//   <version-independent ProgID>\CLSID          {clsid}
//   <version-independent ProgID>\CurVer         ProgID
//   <ProgID>                                    description
//   <ProgID>\CLSID                              {clsid}
// No ThreadingModel: hosts load the server into their main apartment.
#ifndef TREVALO_ATTRPAGES_SERVER_REGISTRATION_H_
#define TREVALO_ATTRPAGES_SERVER_REGISTRATION_H_

#include <cstdint>
#include <string>

#include "page_server.h"
#include "platform/registry.h"

namespace attrpages {

// Writes the keys; a key that cannot be made is skipped.
void WriteServerKeys(const PageServerConstants& server, const std::string& module_file);
// Deletes the trees of the class key, the version-independent ProgID and
// the ProgID, with whatever others put below them.
void DeleteServerKeys(const PageServerConstants& server);
// Deletes parent\subkey depth first: its first subkey's tree again and
// again until none is left, then the key. Returns the first error.
uint32_t DeleteKeyTree(platform::HKEY parent, const std::string& subkey);

}  // namespace attrpages

#endif  // TREVALO_ATTRPAGES_SERVER_REGISTRATION_H_
