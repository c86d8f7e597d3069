/* A program built against an installed vekdb, outside its source tree: it opens a writable
 * session, lists the products and closes the session again. */
#include <stdio.h>

#include "vekdb.h"

int main(void) {
  const char* session = NULL;
  TopLevelProduct** products = NULL;
  int32_t* count = NULL;
  int32_t result = vekDbCreateSession(&session, 1);
  if (result != VEKDB_OK) {
    fprintf(stderr, "consumer: vekDbCreateSession gave %d\n", (int)result);
    return 1;
  }
  result = vekDbGetAllTopLevelProducts(session, &products, &count);
  if (result != VEKDB_OK && result != VEKDB_NOT_FOUND) {
    fprintf(stderr, "consumer: vekDbGetAllTopLevelProducts gave %d\n", (int)result);
    vekDbCloseSession(session);
    return 1;
  }
  printf("consumer: session %s, %d products\n", session, result == VEKDB_OK ? (int)*count : 0);
  result = vekDbCloseSession(session);
  if (result != VEKDB_OK) {
    fprintf(stderr, "consumer: vekDbCloseSession gave %d\n", (int)result);
    return 1;
  }
  return 0;
}
