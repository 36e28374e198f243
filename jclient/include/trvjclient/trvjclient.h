/* trvjclient: the functions a search front end calls to search the
 * full-text index, page through the hits and list the configured agents.
 *
 * Conventions of this family:
 *  1. Call jclientInit once before anything else and jclientDeInit once at
 *     the end. Any other call before jclientInit or after jclientDeInit
 *     answers the reply "error=-536608237" (and endSearch does nothing).
 *  2. A reply is a NUL-terminated text in CP1252: lines "key=value", each
 *     ended by one line feed (no carriage return); a record ends with an
 *     empty line. Numbers are decimal. A failure is "error=" and a negative
 *     decimal code with no line feed behind it, alone or at the end of a
 *     partial reply. An empty reply (a single NUL) is valid.
 *  3. Every reply is a fresh block that belongs to the caller, who releases
 *     it with jclientFree. A null pointer is returned only when the block
 *     could not be allocated.
 *  4. Request texts may be null (read as empty); nothing else is a pointer.
 *  5. submitQuery, startSearch, getNextResult and endSearch share one search
 *     lock. A successful startSearch keeps it held by the calling thread
 *     until endSearch: that thread may go on calling freely, other threads'
 *     query calls wait. At most one search is open per process. A thread
 *     that ends while it keeps the search has it ended for it.
 *
 * Request: "pg=q&q=<simple query>" or "&q=<boolean query>&r=<ranking
 * words>", with optional "&what=docs|cache|mail", "&stq=<first hit>",
 * "&d0=<from date>", "&d1=<to date>" (the user's locale's date form) and
 * "&fmt=n" (counts only). Values run to the next key and are not decoded.
 * A request longer than TRVJCLIENT_MAX_REQUEST bytes answers -536608256.
 *
 * Reply of a search: "docs=<first> <last> <total>", then a line
 * "term=y <hits> <word>" ("term=n" for a word the index lacks) per ranking
 * word, then records of nine lines: title, text, author, subject,
 * location, rank, date, objectidlen, objectid. A NUL or line feed inside a
 * document's text is written as a space.
 *
 * Codes: the search result codes of trvidx/search_codes.h, each with a
 * text a front end can show, written as signed decimals; submitQuery also
 * passes the engine's 1358 (the index is damaged) on as it is.
 */
#ifndef TREVALO_TRVJCLIENT_TRVJCLIENT_H_
#define TREVALO_TRVJCLIENT_TRVJCLIENT_H_

#if defined(__GNUC__)
#define TRVJCLIENT_EXPORT __attribute__((visibility("default")))
#else
#define TRVJCLIENT_EXPORT
#endif

/* The longest request text, in bytes. */
#define TRVJCLIENT_MAX_REQUEST 16384

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the language resources, the agent table and the search lock. */
TRVJCLIENT_EXPORT void jclientInit(void);

/* Unloads the agents, ends an open search and frees the language
 * resources. Another thread's open search is given a short while to be ended
 * by its thread (a query call in progress is always waited for). */
TRVJCLIENT_EXPORT void jclientDeInit(void);

/* Runs a request to its end: the count line, the hit words, an empty line
 * and the records of the page. page_size 0..200; anything else means 200
 * (0 lists up to the first 200 hits). */
TRVJCLIENT_EXPORT char* submitQuery(const char* request, int page_size);

/* Opens a search: the count line and the hit words. Unless the reply
 * begins with "error=", the search stays open (and the lock held) until
 * endSearch. A startSearch while a search is open ends that search first. */
TRVJCLIENT_EXPORT char* startSearch(const char* request, int page_size);

/* Up to count further records of the open search's page (count < 0: all
 * that remain). Empty when no search is open or the page is exhausted. */
TRVJCLIENT_EXPORT char* getNextResult(int count);

/* Ends the open search and releases the lock startSearch kept. */
TRVJCLIENT_EXPORT void endSearch(void);

/* "name=<agent name>\nid=<agent type>\n" for each enabled agent, in table
 * order. */
TRVJCLIENT_EXPORT char* getAgentNames(void);

/* Releases a reply; null is ignored. */
TRVJCLIENT_EXPORT void jclientFree(void* reply);

/* Opens a found document, given its object string (a record's
 * "objectid="): mode 1 shows it in a viewer, mode 0 hands the object string
 * to the run program trvrun. Answers "error=0" at once; in mode 1 the
 * document is opened on a thread of its own, which tells the user of any
 * problem in a message dialog. "error=-536608256" for a null object string
 * or another mode, "error=-536608234" when trvrun does not start.
 *
 * The viewer is Quick View Plus when its installation is recorded in the
 * configuration store ("InstallPath" of the key
 * SOFTWARE\Inso\Quick View Plus\CurrentVersion), else the installation's
 * own viewers/quikview ($TREVALO_HELPER_DIR, else the folder this library was
 * loaded from, holds viewers/). A document of another agent than the file
 * agent is shown from a temporary copy that only the user may read, removed
 * when its viewer ends. Only documents below an agent's roots open. */
TRVJCLIENT_EXPORT char* runApp(int mode, const char* object_string);

/* Returns once every document opening runApp started in this process has
 * ended: its message dialogs closed and its viewer ended. Answers how many of
 * the openings that ended since the last call failed (a message dialog was
 * shown, or the viewer reported a failure); 0 when every one was shown. For
 * front ends that end once the document was seen, such as a command line
 * whose viewer uses the terminal. */
TRVJCLIENT_EXPORT int waitForOpenings(void);

/* Brings the indexer's window to the front (restoring it when minimised),
 * or starts the indexer program "zeruzovoru" when it is not running. A
 * failure to start it is not reported. */
TRVJCLIENT_EXPORT void showIndexer(void);

/* Shows the "Debug Logging" dialog (modal, without owner) and returns when
 * it is closed: the client's own debug logging ("jclient"), the index
 * engine's ("idx") and one line per enabled agent. OK switches each as
 * ticked; Cancel changes nothing. F1 on a control shows its help from the
 * toolkit's help file. Nothing happens outside jclientInit..jclientDeInit. */
TRVJCLIENT_EXPORT void jclientDebugLogDlg(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif  /* TREVALO_TRVJCLIENT_TRVJCLIENT_H_ */
