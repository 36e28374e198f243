// An agent's roots: the folders or files named by the "Path" of each root
// key. Only what lies below them is served.
#ifndef TREVALO_AGENTS_SUPPORT_ROOTS_H_
#define TREVALO_AGENTS_SUPPORT_ROOTS_H_

#include <string>
#include <vector>

namespace trvagent {

// The "Path" values of root (a root key), or of every root of the agent
// when root is null, as written.
std::vector<std::string> RootLocations(const char* root);
// Resolves the roots again (a listing begins, a root was added).
void RefreshRoots();
// Forgets the resolved roots (the agent is de-initialised).
void ForgetRoots();
// Object handles come back from outside the process (the front end hands
// object strings in): 0 when path is a root or lies below one once links
// and ".." are resolved, else the refusal's code.
int CheckInsideRoots(const std::string& path);

// Slot 14.
int GetRootLocation(const char* root, char* buffer, unsigned long size, unsigned long* needed);

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_ROOTS_H_
