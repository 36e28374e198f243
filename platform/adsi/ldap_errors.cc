// LDAP result codes to result codes: each LDAP result has the system error
// code the original platform gives it, carried as facility WIN32.
#include <ldap.h>

#include "platform/adsi.h"

namespace platform {
namespace {

// System error codes of the directory service (error_codes.h has the
// generic ones).
// clang-format off
constexpr uint32_t kAccessDenied          = 5;
// kNotEnoughMemory, kCancelled, kLogonFailure and kAccessDenied come from the general system range
// rather than the 82xx directory range. Callers comparing against those common codes therefore
// match memory, cancellation, credential and access failures from LDAP as well.
constexpr uint32_t kNotEnoughMemory       = 14;
constexpr uint32_t kCancelled             = 1223;
constexpr uint32_t kLogonFailure          = 1326;
constexpr uint32_t kObjectAlreadyExists   = 5010;
constexpr uint32_t kDsNoAttributeOrValue  = 8202;
constexpr uint32_t kDsInvalidAttributeSyntax = 8203;
constexpr uint32_t kDsAttributeTypeUndefined = 8204;
constexpr uint32_t kDsAttributeOrValueExists = 8205;
constexpr uint32_t kDsBusy                = 8206;
constexpr uint32_t kDsUnavailable         = 8207;
constexpr uint32_t kDsObjClassViolation   = 8212;
constexpr uint32_t kDsCantOnNonLeaf       = 8213;
constexpr uint32_t kDsCantOnRdn           = 8214;
constexpr uint32_t kDsCantModObjClass     = 8215;
constexpr uint32_t kDsOperationsError     = 8224;
constexpr uint32_t kDsProtocolError       = 8225;
constexpr uint32_t kDsTimelimitExceeded   = 8226;
constexpr uint32_t kDsSizelimitExceeded   = 8227;
constexpr uint32_t kDsAdminLimitExceeded  = 8228;
constexpr uint32_t kDsCompareFalse        = 8229;
constexpr uint32_t kDsCompareTrue         = 8230;
constexpr uint32_t kDsAuthMethodNotSupported = 8231;
constexpr uint32_t kDsStrongAuthRequired  = 8232;
constexpr uint32_t kDsInappropriateAuth   = 8233;
constexpr uint32_t kDsAuthUnknown         = 8234;
constexpr uint32_t kDsReferral            = 8235;
constexpr uint32_t kDsUnavailableCritExtension = 8236;
constexpr uint32_t kDsConfidentialityRequired = 8237;
constexpr uint32_t kDsInappropriateMatching = 8238;
constexpr uint32_t kDsConstraintViolation = 8239;
constexpr uint32_t kDsNoSuchObject        = 8240;
constexpr uint32_t kDsAliasProblem        = 8241;
constexpr uint32_t kDsInvalidDnSyntax     = 8242;
constexpr uint32_t kDsIsLeaf              = 8243;
constexpr uint32_t kDsAliasDerefProblem   = 8244;
constexpr uint32_t kDsUnwillingToPerform  = 8245;
constexpr uint32_t kDsLoopDetect          = 8246;
constexpr uint32_t kDsNamingViolation     = 8247;
constexpr uint32_t kDsObjectResultsTooLarge = 8248;
constexpr uint32_t kDsAffectsMultipleDsas = 8249;
constexpr uint32_t kDsServerDown          = 8250;
constexpr uint32_t kDsLocalError          = 8251;
constexpr uint32_t kDsEncodingError       = 8252;
constexpr uint32_t kDsDecodingError       = 8253;
constexpr uint32_t kDsFilterUnknown       = 8254;
constexpr uint32_t kDsParamError          = 8255;
constexpr uint32_t kDsNotSupported        = 8256;
constexpr uint32_t kDsNoResultsReturned   = 8257;
constexpr uint32_t kDsControlNotFound     = 8258;
constexpr uint32_t kDsClientLoop          = 8259;
constexpr uint32_t kDsReferralLimitExceeded = 8260;
// kDsGenericError is SystemCode's fallback and must stay nonzero, because HRESULT_FROM_WIN32 of
// zero is S_OK and an unrecognised failure would then read as success.
constexpr uint32_t kDsGenericError        = 8341;
// clang-format on

uint32_t SystemCode(int rc) {
  // Maps one non-success LDAP result to a system error code. Several LDAP results share a code, so
  // the mapping cannot be reversed. LDAP_SUCCESS has no case here and would fall to the default;
  // LdapResultToHresult filters it out first.
  switch (rc) {
    case LDAP_OPERATIONS_ERROR: return kDsOperationsError;
    case LDAP_PROTOCOL_ERROR: return kDsProtocolError;
    case LDAP_TIMELIMIT_EXCEEDED: return kDsTimelimitExceeded;
    case LDAP_SIZELIMIT_EXCEEDED: return kDsSizelimitExceeded;
    case LDAP_COMPARE_FALSE: return kDsCompareFalse;
    case LDAP_COMPARE_TRUE: return kDsCompareTrue;
    case LDAP_AUTH_METHOD_NOT_SUPPORTED: return kDsAuthMethodNotSupported;
    case LDAP_STRONG_AUTH_REQUIRED: return kDsStrongAuthRequired;
    case LDAP_PARTIAL_RESULTS:  // LDAPv2's referral
    // LDAP_PARTIAL_RESULTS and LDAP_REFERRAL both yield kDsReferral, so callers handle both
    // referral forms through one code.
    case LDAP_REFERRAL: return kDsReferral;
    case LDAP_ADMINLIMIT_EXCEEDED: return kDsAdminLimitExceeded;
    case LDAP_UNAVAILABLE_CRITICAL_EXTENSION: return kDsUnavailableCritExtension;
    case LDAP_CONFIDENTIALITY_REQUIRED: return kDsConfidentialityRequired;
    case LDAP_NO_SUCH_ATTRIBUTE: return kDsNoAttributeOrValue;
    case LDAP_UNDEFINED_TYPE: return kDsAttributeTypeUndefined;
    case LDAP_INAPPROPRIATE_MATCHING: return kDsInappropriateMatching;
    case LDAP_CONSTRAINT_VIOLATION: return kDsConstraintViolation;
    case LDAP_TYPE_OR_VALUE_EXISTS: return kDsAttributeOrValueExists;
    case LDAP_INVALID_SYNTAX: return kDsInvalidAttributeSyntax;
    case LDAP_NO_SUCH_OBJECT: return kDsNoSuchObject;
    case LDAP_ALIAS_PROBLEM: return kDsAliasProblem;
    case LDAP_INVALID_DN_SYNTAX: return kDsInvalidDnSyntax;
    case LDAP_IS_LEAF: return kDsIsLeaf;
    case LDAP_ALIAS_DEREF_PROBLEM: return kDsAliasDerefProblem;
    case LDAP_INAPPROPRIATE_AUTH: return kDsInappropriateAuth;
    // A rejected bind password comes back as kLogonFailure, not as one of the kDsAuth codes, which
    // are kept for unsupported or inappropriate methods.
    case LDAP_INVALID_CREDENTIALS: return kLogonFailure;
    case LDAP_INSUFFICIENT_ACCESS: return kAccessDenied;
    case LDAP_BUSY: return kDsBusy;
    case LDAP_UNAVAILABLE: return kDsUnavailable;
    case LDAP_UNWILLING_TO_PERFORM: return kDsUnwillingToPerform;
    case LDAP_LOOP_DETECT: return kDsLoopDetect;
    case LDAP_NAMING_VIOLATION: return kDsNamingViolation;
    case LDAP_OBJECT_CLASS_VIOLATION: return kDsObjClassViolation;
    case LDAP_NOT_ALLOWED_ON_NONLEAF: return kDsCantOnNonLeaf;
    case LDAP_NOT_ALLOWED_ON_RDN: return kDsCantOnRdn;
    case LDAP_ALREADY_EXISTS: return kObjectAlreadyExists;
    case LDAP_NO_OBJECT_CLASS_MODS: return kDsCantModObjClass;
    case LDAP_RESULTS_TOO_LARGE: return kDsObjectResultsTooLarge;
    case LDAP_AFFECTS_MULTIPLE_DSAS: return kDsAffectsMultipleDsas;
    // libldap's own (client-side) results.
    case LDAP_SERVER_DOWN: return kDsServerDown;
    // Shares kDsServerDown with LDAP_SERVER_DOWN, so a caller cannot tell a refused connection
    // from a lost one by the result code alone.
    case LDAP_CONNECT_ERROR: return kDsServerDown;  // nothing answered
    case LDAP_LOCAL_ERROR: return kDsLocalError;
    case LDAP_ENCODING_ERROR: return kDsEncodingError;
    case LDAP_DECODING_ERROR: return kDsDecodingError;
    // libldap's own client-side timeout shares kDsTimelimitExceeded with the server's
    // LDAP_TIMELIMIT_EXCEEDED, so callers cannot tell which side stopped the operation.
    case LDAP_TIMEOUT: return kDsTimelimitExceeded;
    case LDAP_AUTH_UNKNOWN: return kDsAuthUnknown;
    case LDAP_FILTER_ERROR: return kDsFilterUnknown;
    case LDAP_USER_CANCELLED: return kCancelled;
    case LDAP_PARAM_ERROR: return kDsParamError;
    case LDAP_NO_MEMORY: return kNotEnoughMemory;
    case LDAP_NOT_SUPPORTED: return kDsNotSupported;
    case LDAP_CONTROL_NOT_FOUND: return kDsControlNotFound;
    case LDAP_NO_RESULTS_RETURNED: return kDsNoResultsReturned;
    case LDAP_CLIENT_LOOP: return kDsClientLoop;
    case LDAP_REFERRAL_LIMIT_EXCEEDED: return kDsReferralLimitExceeded;
    // Any value not matched above, positive or negative, ends here. A libldap result without its
    // own case therefore surfaces as kDsGenericError rather than failing.
    default: return kDsGenericError;  // other (80) and anything unnamed
  }
}

}  // namespace

// Turns any libldap result, including the negative client-side ones, into an HRESULT. Only
// LDAP_SUCCESS gives a success code; every other value gives a failure carrying its system code.
HRESULT LdapResultToHresult(int ldap_result) {
  // Handled before SystemCode, which has no success case, so success never becomes
  // kDsGenericError.
  if (ldap_result == LDAP_SUCCESS) return S_OK;
  // HRESULT_FROM_WIN32 puts the code in the low 16 bits with facility WIN32 and the failure bit
  // set; every code above fits in 16 bits. Example: LDAP_INVALID_CREDENTIALS gives kLogonFailure,
  // 1326 (0x52E), which becomes 0x8007052E.
  return HRESULT_FROM_WIN32(SystemCode(ldap_result));
}

}  // namespace platform
