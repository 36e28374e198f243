// An LDAP C API connection of its own, for callers that search with libldap
// directly, bound the way the provider binds (adsi.h).
#ifndef TREVALO_PLATFORM_LDAP_USER_H_
#define TREVALO_PLATFORM_LDAP_USER_H_

#include <ldap.h>

#include "platform/hresult.h"

namespace platform {

// A new connection to the default directory server of the client
// configuration, bound as the logged-on user: SASL EXTERNAL over a local
// socket, the credentials file's simple bind where it applies, else SASL
// GSSAPI. The caller closes *ld with ldap_unbind_ext_s; on failure *ld is
// null.
HRESULT LdapBindAsUser(LDAP** ld);

}  // namespace platform

#endif  // TREVALO_PLATFORM_LDAP_USER_H_
