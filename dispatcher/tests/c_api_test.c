/* The family used from C: the header compiles as C and a host linked to the
 * library counts connections. Exit status 0 on success. */
#include <stdio.h>

#include "ptvdll/ptvdll.h"

int main(void) {
  PutUp();
  OpenConnection();
  OpenConnection();
  CloseConnection();
  CloseConnection();
  puts("c_api_test: ok");
  return 0;
}
