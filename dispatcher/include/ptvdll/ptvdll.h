/* ptvdll: the query dispatcher. A program that serves local searches loads
 * this library to show, as a notification-area icon, how many connections
 * it serves; the icon's tip counts them and its image changes with each.
 *
 * Conventions of the family:
 * 1. Loading the library starts its user-interface thread, which makes the
 *    hidden dispatcher window and the icon; nothing else needs calling.
 * 2. OpenConnection and CloseConnection may be called from any thread of
 *    the host once the library has loaded (never from a constructor run
 *    while it loads). Each waits until the dispatcher window exists, then
 *    until the window has counted the connection; the value returned
 *    carries no information.
 * 3. The dispatcher ends the host process itself, with exit code 0 and as
 *    exit(0) does (atexit handlers run): when the person confirms Exit from
 *    the icon's menu, when removable media are taken out, and on resume
 *    from suspension after starting the host anew with the same arguments
 *    (a process of its own session).
 * 4. The library is never unloaded while the process runs.
 */
#ifndef TREVALO_PTVDLL_PTVDLL_H_
#define TREVALO_PTVDLL_PTVDLL_H_

#include <stdint.h>

#define PTVDLL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Does nothing: a host may call it merely to bind the library. */
PTVDLL_EXPORT void PutUp(void);

/* One more connection: the icon's tip and image follow the count. */
PTVDLL_EXPORT intptr_t OpenConnection(void);

/* One connection fewer (the count may go below 0). */
PTVDLL_EXPORT intptr_t CloseConnection(void);

#ifdef __cplusplus
}
#endif

#endif /* TREVALO_PTVDLL_PTVDLL_H_ */
