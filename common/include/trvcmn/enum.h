// Enumeration of the registered agents, gateways and roots, and reading or
// creating their records.
//
// Every key path handed in or out is a full path below HKEY_CURRENT_USER.
// Lists hold full key paths in the store's enumeration order (case-insensitive
// name order) and belong to the caller. Listing a key creates it when it is
// absent; a key that can be neither opened nor created gives an empty list.
// A subkey name longer than 254 characters ends a listing at that subkey.
#ifndef TREVALO_TRVCMN_ENUM_H_
#define TREVALO_TRVCMN_ENUM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "trvcmn/export.h"

// The keys of all agents (below the configuration root's "Agents");
// *count = the number of items.
TRVCMN_EXPORT std::vector<std::string> EnumAgents(uint32_t* count);

// The keys of all gateways (below "Gateways"); *count = the number of items.
TRVCMN_EXPORT std::vector<std::string> EnumGateways(uint32_t* count);

// The root keys (below "<agent key>\Roots") of the first agent, in
// enumeration order, whose "Type" is type; empty when no agent has it.
TRVCMN_EXPORT std::vector<std::string> EnumRoots(uint32_t type);

// Reads an agent record: "DLL" into library, "Type" into *type, "Enable"
// into *enable. An agent without "Type" is given the agents key's current
// "NextType", which is stored as its "Type" and raised by one, in one
// transaction of the store: processes that do this at once never hand out
// one type twice. 1 when the record is complete; on 0 the outputs read
// before the failure keep their new values.
TRVCMN_EXPORT int GetAgentData(const std::string& key, uint32_t* type, std::string& library,
                               int* enable);

// Reads a gateway record: "DLL", "Type", "Name"; 1 when all three were read,
// else 0 with the earlier outputs set.
TRVCMN_EXPORT int GetGatewayData(const std::string& key, uint32_t* type, std::string& library,
                                 std::string& name);

// Adds a root to an agent: writes path as "Path" of
// "<agentKey>\Roots\<n>", n being the agent's "NextRoot", and stores n + 1
// as "NextRoot", all in one transaction of the store, so that processes
// adding roots at once never overwrite each other's. An agent without
// "NextRoot" gets n = 0, or the first number after 0 that no root of it uses
// yet. rootKey receives the new key path, also when the write fails (0;
// then nothing is written and "NextRoot" is left alone).
TRVCMN_EXPORT int CreateNextRootKey(const char* agentKey, const std::string& path,
                                    std::string& rootKey);

#endif  // TREVALO_TRVCMN_ENUM_H_
