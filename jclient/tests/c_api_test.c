/* The export family used from C: the header compiles as C, and a session
 * of init, query, paging and deinit works against the scripted engine's
 * default answers (57 hits). Exit status 0 on success. */
#include <stdio.h>
#include <string.h>

#include "trvjclient/trvjclient.h"

static int failures = 0;

static void Expect(int ok, const char* what, const char* reply) {
  if (!ok) {
    fprintf(stderr, "c_api_test: %s; reply: %s\n", what, reply ? reply : "(null)");
    ++failures;
  }
}

int main(void) {
  char* reply;

  reply = submitQuery("pg=q&q=cat", 10);
  Expect(reply && strcmp(reply, "error=-536608237") == 0, "a query before init fails", reply);
  jclientFree(reply);

  jclientInit();
  reply = getNextResult(3);
  Expect(reply && reply[0] == '\0', "no open search: empty reply", reply);
  jclientFree(reply);

  reply = submitQuery("pg=q&q=cat dog&what=docs", 5);
  Expect(reply && strncmp(reply, "docs=1 5 57\n", 12) == 0, "one-shot count line", reply);
  jclientFree(reply);

  reply = startSearch("pg=q&q=cat", 10);
  Expect(reply && strcmp(reply, "docs=1 10 57\nterm=y 1 cat\n") == 0, "start", reply);
  jclientFree(reply);
  reply = getNextResult(1);
  Expect(reply && strncmp(reply, "title=Title 0\n", 14) == 0, "first record", reply);
  jclientFree(reply);
  endSearch();

  reply = runApp(2, "00");
  Expect(reply && strcmp(reply, "error=-536608256") == 0, "runApp", reply);
  jclientFree(reply);
  Expect(waitForOpenings() == 0, "no opening to wait for", NULL);
  jclientFree(NULL);
  jclientDeInit();
  return failures == 0 ? 0 : 1;
}
